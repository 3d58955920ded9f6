/*
 * Tests of the per-user key file and of secrets enciphered with it: the key is created once at a
 * nested path with owner-only file and folder modes, reloaded, made private again, and replaced
 * when damaged; secrets round-trip only with their own key, damaged texts are refused, and each
 * enciphering draws a fresh nonce from the random source passed in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "settings/UserSecret.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using test::WriteFile;

// Returns the permission bits together with the setuid, setgid and sticky bits; a failed stat
// fails the test and yields the bits of a zeroed struct.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class UserSecretTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    // None of these folders exist at first, so creating the key has to create them.
    std::filesystem::path m_keyFile = m_dir / "config" / "tessel" / "private" / "settings.key";
};

TEST_F(UserSecretTest, TheKeyIsMadeOnceAndKeptPrivate) {
    // Loading alone never creates the key.
    EXPECT_FALSE(LoadUserKey(m_keyFile));
    const auto key = LoadOrCreateUserKey(m_keyFile, SystemRandomBytes);
    ASSERT_TRUE(key);
    EXPECT_EQ(ModeOf(m_keyFile), 0600u);
    EXPECT_EQ(ModeOf(m_keyFile.parent_path()), 0700u);
    // A key that already exists is returned again rather than replaced.
    EXPECT_EQ(LoadOrCreateUserKey(m_keyFile, SystemRandomBytes), key);
    EXPECT_EQ(LoadUserKey(m_keyFile), key);

    // A key file others could read is made private again.
    std::filesystem::permissions(m_keyFile, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    // The key still loads, and loading resets the mode to owner-only.
    EXPECT_EQ(LoadUserKey(m_keyFile), key);
    EXPECT_EQ(ModeOf(m_keyFile), 0600u);

    // A damaged key file is replaced by a new key.
    WriteFile(m_keyFile, "damaged\n");
    EXPECT_FALSE(LoadUserKey(m_keyFile));
    const auto replaced = LoadOrCreateUserKey(m_keyFile, SystemRandomBytes);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, key);

    EXPECT_FALSE(LoadOrCreateUserKey({}, SystemRandomBytes)) << "no config folder, no key";
}

TEST_F(UserSecretTest, SecretsComeBackOnlyWithTheirKey) {
    const UserSecretKey key = *LoadOrCreateUserKey(m_keyFile, SystemRandomBytes);
    UserSecretKey other = key;
    // Flipping the top bit of the first byte gives a key that differs from the real one by a
    // single bit.
    other[0] ^= 0x80;
    // The sizes cover empty, one byte, exactly 16 bytes, and more than two 16-byte blocks with
    // multi-byte UTF-8.
    const std::string secrets[] = {"", "p", "exactly16 bytes!",
                                   "s3cret-密码 that is longer than two blocks of sixteen"};
    for (const std::string& secret : secrets) {
        const std::string stored = EncipherSecret(secret, key, SystemRandomBytes);
        EXPECT_TRUE(IsEncipheredSecret(stored));
        // For the empty secret the search uses "\x01" instead, since find("") always matches at 0.
        EXPECT_EQ(stored.find(secret.empty() ? "\x01" : secret), std::string::npos);
        EXPECT_EQ(DecipherSecret(stored, key), secret) << secret;
        // The wrong key yields nothing rather than garbled text.
        EXPECT_FALSE(DecipherSecret(stored, other)) << secret;
    }
    const std::string stored = EncipherSecret("secret", key, SystemRandomBytes);
    const std::string damaged[] = {
        "secret",                                    // not enciphered
        stored.substr(0, stored.size() - 1),         // odd number of digits
        stored.substr(0, 9 + 2 * 8 + 2 * 7),         // shorter than nonce and check
        stored.substr(0, stored.size() - 2) + "G0",  // not hexadecimal
    };
    for (const std::string& text : damaged) EXPECT_FALSE(DecipherSecret(text, key)) << text;
}

TEST_F(UserSecretTest, EveryEncipheringUsesAFreshNonce) {
    const UserSecretKey key = *LoadOrCreateUserKey(m_keyFile, SystemRandomBytes);
    int calls = 0;
    // Each call fills every byte with the call number, so the first nonce is all 0x01 bytes.
    const RandomBytes counting = [&](std::span<std::uint8_t> bytes) {
        ++calls;
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(calls);
    };
    const std::string first = EncipherSecret("same", key, counting);
    const std::string second = EncipherSecret("same", key, counting);
    // One draw per enciphering, and it is used for the nonce.
    EXPECT_EQ(calls, 2);
    EXPECT_NE(first, second);
    // The nonce is the 8 bytes right after the 9-character prefix, written as 16 hex digits.
    EXPECT_EQ(first.substr(9, 16), "0101010101010101");
    EXPECT_EQ(DecipherSecret(second, key), "same");
}

}  // namespace
}  // namespace tessel
