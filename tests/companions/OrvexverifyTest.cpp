/*
 * Loads the built Orvexverify.dll with dlopen and checks its GetCIDA export. Two calls must write
 * the same 32-character text of upper-case hexadecimal digits, and a null buffer must return 0.
 * The result must also not contain the first eight characters of the upper-cased /etc/machine-id.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <dlfcn.h>

namespace tessel {
namespace {

// Loaded the way the program loads it: by file name from the program folder, export by name.
TEST(Orvexverify, GetCidaGivesAStable32CharacterIdentifier) {
    const std::string path = std::string(TESSEL_PROGRAM_BUILD_DIR) + "/Orvexverify.dll";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using GetCida = int (*)(char*);
    const auto getCida = reinterpret_cast<GetCida>(dlsym(library, "GetCIDA"));
    ASSERT_NE(getCida, nullptr);

    char first[33];
    char second[33];
    // Filling the buffer with 'x' means the length check passes only if GetCIDA itself writes the
    // terminator after the 32 characters.
    std::memset(first, 'x', sizeof first);
    ASSERT_NE(getCida(first), 0) << "this machine has no /etc/machine-id";
    ASSERT_NE(getCida(second), 0);
    EXPECT_EQ(std::strlen(first), 32u);
    EXPECT_STREQ(first, second);
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(std::isxdigit(first[i]) && !std::islower(first[i])) << first;
    EXPECT_EQ(getCida(nullptr), 0);
    // The machine identifier itself does not show through.
    if (std::FILE* file = std::fopen("/etc/machine-id", "r")) {
        char id[64] = {};
        // At least 16 characters are needed before the upper-cased copy is taken, and only its
        // first 8 are searched for in the identifier.
        if (std::fgets(id, sizeof id, file) != nullptr && std::strlen(id) >= 16) {
            std::string upper(id, 16);
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(std::string(first).find(upper.substr(0, 8)), std::string::npos) << first;
        }
        std::fclose(file);
    }
    dlclose(library);
}

}  // namespace
}  // namespace tessel
