// The elevation facts: who asked for the elevated helper, the helper's command line, and handing a
// folder the superuser wrote back to that user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/AdminRights.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

namespace fs = std::filesystem;

TEST(AdminRights, ElevationRequester) {
    struct Case {
        std::optional<std::string_view> text;
        std::optional<std::uint32_t> uid;
    };
    const Case cases[] = {
        {"1000", 1000u},
        {"4294967295", 4294967295u},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"0", std::nullopt},  // the superuser asking for itself gets nothing back
        {"4294967296", std::nullopt},
        {"-1", std::nullopt},
        {"1000 ", std::nullopt},
        {"10a", std::nullopt},
        {"+5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ElevationRequester(c.text), c.uid) << c.text.value_or("(unset)");
}

TEST(AdminRights, ElevatedCommandIsAnArgumentArray) {
    EXPECT_EQ(ElevatedCommand("/opt/t/Helper", {"--date=20240102", "a b"}),
              (std::vector<std::string>{"pkexec", "/opt/t/Helper", "--date=20240102", "a b"}));
}

std::uint32_t OwnerOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_uid;
}

// Only the superuser can give files away; the tree is a temporary one.
TEST(AdminRights, GiveTreeToUserChangesTheTreeButNotWhatLinksPointTo) {
    if (!HasAdministratorRights()) GTEST_SKIP() << "only the superuser can change owners";
    constexpr std::uint32_t kNobody = 65534;
    test::TempDir dir;
    const auto tree = dir.Path() / "backups";
    const auto outside = dir.Path() / "outside.txt";
    fs::create_directories(tree / "20240102_0/Realtek");
    test::WriteFile(tree / "20240102_0/driverback.dat", "[I_0]\n");
    test::WriteFile(tree / "20240102_0/Realtek/fw.bin", "FW");
    test::WriteFile(outside, "not ours to give");
    fs::create_symlink(outside, tree / "20240102_0/link");
    const auto ownerBefore = OwnerOf(outside);

    EXPECT_TRUE(GiveTreeToUser(tree, kNobody));
    for (const auto& path : {tree, tree / "20240102_0", tree / "20240102_0/driverback.dat",
                             tree / "20240102_0/Realtek/fw.bin", tree / "20240102_0/link"}) {
        EXPECT_EQ(OwnerOf(path), kNobody) << path;
    }
    EXPECT_EQ(OwnerOf(outside), ownerBefore);

    // A folder that is itself a link is not followed.
    const auto other = dir.Path() / "other";
    fs::create_directories(other);
    fs::create_directory_symlink(other, dir.Path() / "linked");
    EXPECT_FALSE(GiveTreeToUser(dir.Path() / "linked", kNobody));
    EXPECT_EQ(OwnerOf(other), ownerBefore);
    EXPECT_FALSE(GiveTreeToUser(dir.Path() / "missing", kNobody));
}

}  // namespace
}  // namespace tessel::platform
