/*
 * Checks the registry store, which keeps Windows-style keys and typed values in one .reg export
 * file per root inside a folder chosen from the environment. Each fixture sets TESSEL_REGISTRY_DIR
 * to a temporary folder before it builds its store, so every file the tests make lands there. The
 * tests cover how the folder is chosen, what the first write puts on disk, how values keep their
 * types, and how key paths fold case and name their root. They also cover how keys are made,
 * listed and deleted, how hand-edited or oversized files are handled, and that writers using
 * separate store objects lose no values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/RegistryStore.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

using Root = RegistryStore::Root;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

constexpr auto kUser = Root::CurrentUser;
constexpr auto kMachine = Root::LocalMachine;

// The order is: TESSEL_REGISTRY_DIR first, then XDG_CONFIG_HOME plus tessel/registry, then HOME
// plus .config/tessel/registry.
TEST(RegistryStoreFolder, ComesFromTheEnvironmentInOrder) {
    ScopedEnv registry("TESSEL_REGISTRY_DIR", "/r/registry");
    ScopedEnv config("XDG_CONFIG_HOME", "/c/config");
    ScopedEnv home("HOME", "/h/home");
    EXPECT_EQ(RegistryStore::DefaultFolder(), std::filesystem::path("/r/registry"));
    {
        // An empty value counts as unset here, so the lookup falls through to XDG_CONFIG_HOME.
        ScopedEnv unset("TESSEL_REGISTRY_DIR", "");
        EXPECT_EQ(RegistryStore::DefaultFolder(), std::filesystem::path("/c/config/tessel/registry"));
        ScopedEnv relative("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
        EXPECT_EQ(RegistryStore::DefaultFolder(), std::filesystem::path("/h/home/.config/tessel/registry"));
        // Removing the variable with std::nullopt gives the same result as the relative value
        // above: both fall through to HOME.
        ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(RegistryStore::DefaultFolder(), std::filesystem::path("/h/home/.config/tessel/registry"));
    }
}

// Members are initialized in declaration order. m_env sets the variable before m_store calls
// DefaultFolder, so moving m_store above m_env would let it read the folder before the variable
// points at the temporary tree.
class RegistryStoreTest : public ::testing::Test {
protected:
    TempDir m_dir;
    std::filesystem::path m_folder = m_dir / "config" / "tessel" / "registry";
    ScopedEnv m_env{"TESSEL_REGISTRY_DIR", m_folder.string()};
    RegistryStore m_store{*RegistryStore::DefaultFolder()};
};

TEST_F(RegistryStoreTest, FirstWriteCreatesAPrivateFolderAndTheExportFile) {
    EXPECT_FALSE(m_store.KeyExists(kUser, "Software\\Tessel"));
    EXPECT_EQ(m_store.ReadString(kUser, "Software\\Tessel", "IsNotifyRun"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(m_folder));  // reads create nothing

    // The first write creates the registry folder and every missing parent up to m_dir, each with
    // mode 0700, as the two stat checks show for the leaf and for "config".
    ASSERT_TRUE(m_store.WriteString(kUser, "Software\\Tessel", "IsNotifyRun", "1"));
    struct stat info {};
    ASSERT_EQ(::stat(m_folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((m_dir / "config").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Each ancestor of the written key gets its own empty section, root first, and a blank line
    // follows every section, values included.
    EXPECT_EQ(ReadFile(m_folder / "HKEY_CURRENT_USER.reg"),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER]\n\n"
              "[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Tessel]\n"
              "\"IsNotifyRun\"=\"1\"\n\n");
    // Only the root that was written gets a file, yet FilePath names the other root's file anyway.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "HKEY_LOCAL_MACHINE.reg"));
    EXPECT_EQ(m_store.FilePath(kMachine), m_folder / "HKEY_LOCAL_MACHINE.reg");
}

TEST_F(RegistryStoreTest, ValuesKeepTheirTypes) {
    const std::string key = "Software\\Tessel";
    const std::vector<std::uint8_t> blob = {0, 1, 0xFE, 0xFF};
    // Quotes, a trailing backslash and non-ASCII text check that escaping survives a round trip
    // through the file.
    ASSERT_TRUE(m_store.WriteString(kMachine, key, "Setup Path", "/opt/tessel \"程序\"\\"));
    ASSERT_TRUE(m_store.WriteDword(kMachine, key, "Count", 0xFFFFFFFF));
    ASSERT_TRUE(m_store.WriteBinary(kMachine, key, "Blob", blob));
    ASSERT_TRUE(m_store.WriteMultiString(kMachine, key, "List", {"a", "温度", "two\nlines"}));
    // The empty name is the key's default value, and it is stored like any other name.
    ASSERT_TRUE(m_store.WriteString(kMachine, key, "", "default"));

    // Value names are matched without regard to case: "setup path" and "COUNT" find the values
    // written as "Setup Path" and "Count".
    EXPECT_EQ(m_store.ReadString(kMachine, key, "setup path"), "/opt/tessel \"程序\"\\");
    EXPECT_EQ(m_store.ReadDword(kMachine, key, "COUNT"), 0xFFFFFFFFu);
    EXPECT_EQ(m_store.ReadBinary(kMachine, key, "Blob"), blob);
    EXPECT_EQ(m_store.ReadMultiString(kMachine, key, "List"), (std::vector<std::string>{"a", "温度", "two\nlines"}));
    EXPECT_EQ(m_store.ReadString(kMachine, key, ""), "default");

    // A value read as another type is missing.
    EXPECT_EQ(m_store.ReadDword(kMachine, key, "Setup Path"), std::nullopt);
    EXPECT_EQ(m_store.ReadString(kMachine, key, "Count"), std::nullopt);
    EXPECT_EQ(m_store.ReadBinary(kMachine, key, "List"), std::nullopt);
    EXPECT_EQ(m_store.ReadMultiString(kMachine, key, "Blob"), std::nullopt);
    // Rewriting with another type replaces the value.
    ASSERT_TRUE(m_store.WriteDword(kMachine, key, "setup path", 5));
    EXPECT_EQ(m_store.ReadString(kMachine, key, "Setup Path"), std::nullopt);
    EXPECT_EQ(m_store.ReadDword(kMachine, key, "Setup Path"), 5u);

    EXPECT_EQ(m_store.EnumValues(kMachine, key), (std::vector<RegistryStore::ValueInfo>{{"Setup Path", RegType::Dword},
                                                                                        {"Count", RegType::Dword},
                                                                                        {"Blob", RegType::Binary},
                                                                                        {"List", RegType::MultiString},
                                                                                        {"", RegType::String}}));
    // A list with an empty element is refused, and nothing is stored under that name.
    EXPECT_FALSE(m_store.WriteMultiString(kMachine, key, "Holes", {"a", "", "b"}));
    EXPECT_EQ(m_store.ReadMultiString(kMachine, key, "Holes"), std::nullopt);
    // The two roots are separate files.
    EXPECT_EQ(m_store.ReadDword(kUser, key, "Count"), std::nullopt);
}

// Key paths fold case, may carry the root's full or short name, and ignore leading, trailing and
// doubled backslashes.
TEST_F(RegistryStoreTest, PathsFoldCaseAndMayNameTheirRoot) {
    ASSERT_TRUE(m_store.WriteString(kUser, "Software\\Tessel", "VendorID", "Tessel"));
    const char* samePaths[] = {"SOFTWARE\\tessel", "HKEY_CURRENT_USER\\Software\\Tessel", "hkcu\\software\\tessel",
                               R"(\Software\\Tessel\)"};
    for (const char* path : samePaths) {
        EXPECT_TRUE(m_store.KeyExists(kUser, path)) << path;
        EXPECT_EQ(m_store.ReadString(kUser, path, "vendorid"), "Tessel") << path;
    }
    // Another root's name is refused, not taken as a subkey.
    EXPECT_FALSE(m_store.KeyExists(kUser, "HKEY_LOCAL_MACHINE\\Software\\Tessel"));
    EXPECT_FALSE(m_store.WriteString(kUser, "HKLM\\Software", "x", "y"));
    EXPECT_FALSE(m_store.CreateKey(kUser, "HKEY_CLASSES_ROOT\\CLSID"));
    // The root's own name as the path stands for the root, so its direct children are listed.
    EXPECT_EQ(m_store.EnumSubKeys(kUser, "HKEY_CURRENT_USER"), (std::vector<std::string>{"Software"}));
    // The root key itself always exists and cannot be deleted.
    EXPECT_TRUE(m_store.KeyExists(kMachine, ""));
    EXPECT_TRUE(m_store.KeyExists(kMachine, "HKEY_LOCAL_MACHINE"));
    // Deleting the root fails, whether it is named by the empty path or by "HKCU\\" with a
    // trailing separator, and its subkeys are kept.
    EXPECT_FALSE(m_store.DeleteKey(kUser, ""));
    EXPECT_FALSE(m_store.DeleteKey(kUser, "HKCU\\"));
    EXPECT_TRUE(m_store.KeyExists(kUser, "Software\\Tessel"));
    // The case of the first creation stays.
    ASSERT_TRUE(m_store.WriteString(kUser, "software\\TESSEL\\new", "VENDORID", "x"));
    EXPECT_EQ(m_store.EnumSubKeys(kUser, "Software"), (std::vector<std::string>{"Tessel"}));
    EXPECT_EQ(m_store.EnumSubKeys(kUser, "Software\\Tessel"), (std::vector<std::string>{"new"}));
}

TEST_F(RegistryStoreTest, KeysAreCreatedListedAndDeletedWithTheirSubkeys) {
    ASSERT_TRUE(m_store.CreateKey(kUser, "Software\\Tessel\\Empty"));
    ASSERT_TRUE(m_store.WriteDword(kUser, "Software\\Tessel\\Monitor\\Cpu", "Interval", 1000));
    ASSERT_TRUE(m_store.CreateKey(kUser, "Software\\Other"));
    // CreateKey alone makes a key exist, with no value written.
    EXPECT_TRUE(m_store.KeyExists(kUser, "Software\\Tessel\\Empty"));  // a key without values exists
    EXPECT_EQ(m_store.EnumSubKeys(kUser, ""), (std::vector<std::string>{"Software"}));
    // Subkeys are listed in name order, not creation order: Tessel was created before Other but
    // comes after it.
    EXPECT_EQ(m_store.EnumSubKeys(kUser, "Software"), (std::vector<std::string>{"Other", "Tessel"}));
    EXPECT_EQ(m_store.EnumSubKeys(kUser, "Software\\Tessel"), (std::vector<std::string>{"Empty", "Monitor"}));
    // Listing a missing key gives an empty list rather than a failure.
    EXPECT_TRUE(m_store.EnumSubKeys(kUser, "Software\\Missing").empty());
    EXPECT_TRUE(m_store.EnumValues(kUser, "Software\\Missing").empty());

    // Deleting a value that is not there reports false. Deleting the only value leaves its key
    // standing.
    EXPECT_FALSE(m_store.DeleteValue(kUser, "Software\\Tessel\\Monitor\\Cpu", "Missing"));
    EXPECT_TRUE(m_store.DeleteValue(kUser, "Software\\Tessel\\Monitor\\Cpu", "interval"));
    EXPECT_EQ(m_store.ReadDword(kUser, "Software\\Tessel\\Monitor\\Cpu", "Interval"), std::nullopt);
    EXPECT_TRUE(m_store.KeyExists(kUser, "Software\\Tessel\\Monitor\\Cpu"));

    // Deleting matches the path without regard to case and removes the whole subtree, Cpu
    // included, while the sibling Other stays.
    EXPECT_TRUE(m_store.DeleteKey(kUser, "software\\tessel"));
    EXPECT_FALSE(m_store.KeyExists(kUser, "Software\\Tessel"));
    EXPECT_FALSE(m_store.KeyExists(kUser, "Software\\Tessel\\Monitor\\Cpu"));
    EXPECT_TRUE(m_store.KeyExists(kUser, "Software\\Other"));
    EXPECT_FALSE(m_store.DeleteKey(kUser, "Software\\Tessel"));
    // Deletes in a root without a file create none, not even a lock file.
    EXPECT_FALSE(m_store.DeleteKey(kMachine, "Software"));
    EXPECT_FALSE(m_store.DeleteValue(kMachine, "Software", "x"));
    EXPECT_FALSE(std::filesystem::exists(m_store.FilePath(kMachine)));
    EXPECT_FALSE(std::filesystem::exists(m_folder / ".HKEY_LOCAL_MACHINE.reg.lock"));
}

TEST_F(RegistryStoreTest, HandEditedFilesAreReadAndBrokenOnesLeftAlone) {
    std::filesystem::create_directories(m_folder);
    // The file starts with a UTF-8 byte order mark, uses CRLF line ends, escapes a backslash by
    // doubling it, and holds one line that fits no rule, followed by a valid value.
    WriteFile(m_folder / "HKEY_LOCAL_MACHINE.reg",
              "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tessel]\r\n"
              "\"Setup Path\"=\"C:\\\\Tessel\"\r\n"
              "this line is broken\r\n"
              "\"VendorID\"=\"Tessel\"\r\n");
    // The doubled backslash reads back as one, and the broken line is skipped without losing
    // VendorID after it.
    EXPECT_EQ(m_store.ReadString(kMachine, "Software\\Tessel", "Setup Path"), "C:\\Tessel");
    EXPECT_EQ(m_store.ReadString(kMachine, "Software\\Tessel", "VendorID"), "Tessel");

    // A file too large to read is treated as unreadable, and a write does not replace it.
    const auto user = m_folder / "HKEY_CURRENT_USER.reg";
    WriteFile(user, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:1\n");
    // truncate extends the file to one byte over kMaxAtomicFileSize while keeping the valid text
    // at its start.
    ASSERT_EQ(::truncate(user.c_str(), static_cast<off_t>(kMaxAtomicFileSize + 1)), 0);
    // Even the valid start of the oversized file is not read, so the key appears missing.
    EXPECT_FALSE(m_store.KeyExists(kUser, "Software"));
    // The write fails instead of replacing the file with an empty one, and the size check below
    // proves the file was left untouched.
    EXPECT_FALSE(m_store.WriteDword(kUser, "Software", "b", 2));
    EXPECT_EQ(std::filesystem::file_size(user), kMaxAtomicFileSize + 1);
}

TEST_F(RegistryStoreTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kWrites = 40;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            // Each thread uses its own store object, as separate parts of the program do.
            RegistryStore store(m_folder);
            for (int i = 0; i < kWrites; ++i) {
                // Each thread writes its own key, and every value is unique: thread 2's sixth
                // write (i = 5) stores 2005.
                store.WriteDword(kUser, "Software\\Tessel\\T" + std::to_string(t), "v" + std::to_string(i),
                                 static_cast<std::uint32_t>(t * 1000 + i));
            }
        });
    }
    // All threads are joined before any checks, so the reads see the final file.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        const std::string key = "Software\\Tessel\\T" + std::to_string(t);
        // Exactly 40 values per key shows that no thread's rewrite of the shared file dropped
        // another thread's value.
        EXPECT_EQ(m_store.EnumValues(kUser, key).size(), static_cast<std::size_t>(kWrites)) << key;
        for (int i = 0; i < kWrites; ++i) {
            EXPECT_EQ(m_store.ReadDword(kUser, key, "v" + std::to_string(i)), static_cast<std::uint32_t>(t * 1000 + i));
        }
    }
}

}  // namespace
}  // namespace tessel::platform
