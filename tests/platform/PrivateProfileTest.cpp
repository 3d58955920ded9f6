/*
 * Tests the INI-style profile functions and the locked file update beneath them, each in a fresh
 * temporary folder. Every read parses the file again, and every write goes through
 * UpdateFileLocked. That call takes an exclusive flock on a dot-named lock file beside the target,
 * hands the old content (or nothing for a missing file) to a callback, and writes only when the
 * callback returns new content. Tests compare file bytes exactly and list the folder afterwards,
 * so a leftover temp file or a missing lock file fails them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/PrivateProfile.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Sorted, so the result can be compared with a fixed list such as {".f.lock", "f"} whatever order
// the directory gives.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type
// bits, so a regular file chmod-ed to 0640 gives 0640.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Each test gets its own empty folder; nothing creates m_file, so a test starts with a missing
// file unless it writes one.
class PrivateProfile : public ::testing::Test {
protected:
    TempDir m_dir;
    std::filesystem::path m_file = m_dir / "Kestrix.set";
};

TEST_F(PrivateProfile, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(GetPrivateProfileString("General", "Skin", "blue", m_file), "blue");
    // CRLF endings, a quoted value, a number followed by text, and an empty value, for the lookups
    // below.
    WriteFile(m_file, "[General]\r\nSkin=\"red\"\r\nCount=12 apples\r\nEmpty=\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* defaultValue;
        std::string expected;
    };
    // Section and key match regardless of case, and the returned string comes from the file, not
    // the default.
    const Case cases[] = {
        {"general", "SKIN", "x", "red"},          // found: quotes removed, the default unused
        {"General", "Other", "blue", "blue"},     // missing key
        {"Other", "Skin", "blue", "blue"},        // missing section
        {"General", "Other", "pad  \t ", "pad"},  // the default loses its trailing blanks
        {"General", "Empty", "x", ""},            // an empty value is a value
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.defaultValue, m_file), c.expected) << c.key;
    }
    // The leading digits count ("12 apples" gives 12). A value with no leading number, or an empty
    // one, gives 0. The default comes back only when the key, the section or the whole file is
    // missing.
    EXPECT_EQ(GetPrivateProfileInt("General", "Count", 7, m_file), 12);
    EXPECT_EQ(GetPrivateProfileInt("General", "Skin", 7, m_file), 0);
    EXPECT_EQ(GetPrivateProfileInt("General", "Empty", 7, m_file), 0);
    EXPECT_EQ(GetPrivateProfileInt("General", "Missing", 7, m_file), 7);
    EXPECT_EQ(GetPrivateProfileInt("Missing", "Count", -3, m_dir / "nothing.set"), -3);
}

// Both a found value and a default come back as their first kProfileStringLimit characters, while
// the write stores all 3000.
TEST_F(PrivateProfile, LongValuesAreCutToTheCallersBuffer) {
    const std::string longValue(3000, 'v');
    ASSERT_TRUE(WritePrivateProfileString("General", "Long", longValue, m_file));
    EXPECT_EQ(GetPrivateProfileString("General", "Long", "", m_file), longValue.substr(0, kProfileStringLimit));
    EXPECT_EQ(GetPrivateProfileString("General", "Missing", longValue, m_file),
              longValue.substr(0, kProfileStringLimit));
    // The file itself keeps the whole value.
    EXPECT_NE(ReadFile(m_file).find(longValue), std::string::npos);
}

TEST_F(PrivateProfile, WritesCreateEditAndDeleteThroughTheFile) {
    ASSERT_TRUE(WritePrivateProfileString("General", "Skin", "blue", m_file));
    ASSERT_TRUE(WritePrivateProfileString("General", "Count", "3", m_file));
    ASSERT_TRUE(WritePrivateProfileString("Monitor", "Interval", "1000", m_file));
    ASSERT_TRUE(WritePrivateProfileString("general", "SKIN", "red", m_file));
    // A new file gets CRLF endings and new keys go at the end of their section. Writing through
    // "general"/"SKIN" changes only the value and keeps the stored spelling and position.
    EXPECT_EQ(ReadFile(m_file), "[General]\r\nSkin=red\r\nCount=3\r\n[Monitor]\r\nInterval=1000\r\n");
    EXPECT_EQ(GetPrivateProfileSectionNames(m_file), (std::vector<std::string>{"General", "Monitor"}));
    EXPECT_EQ(GetPrivateProfileKeys("GENERAL", m_file), (std::vector<std::string>{"Skin", "Count"}));
    EXPECT_EQ(GetPrivateProfileSection("General", m_file), (std::vector<std::string>{"Skin=red", "Count=3"}));

    // A nullopt value deletes one key; a nullopt key with a nullopt value deletes the whole
    // section with its keys.
    ASSERT_TRUE(WritePrivateProfileString("General", "Skin", std::nullopt, m_file));
    EXPECT_EQ(GetPrivateProfileString("General", "Skin", "gone", m_file), "gone");
    ASSERT_TRUE(WritePrivateProfileString("Monitor", std::nullopt, std::nullopt, m_file));
    EXPECT_EQ(ReadFile(m_file), "[General]\r\nCount=3\r\n");
    // Deleting what is not there succeeds and changes nothing.
    ASSERT_TRUE(WritePrivateProfileString("Monitor", "Interval", std::nullopt, m_file));
    ASSERT_TRUE(WritePrivateProfileString("Nothing", std::nullopt, std::nullopt, m_file));
    EXPECT_EQ(ReadFile(m_file), "[General]\r\nCount=3\r\n");

    ASSERT_TRUE(WritePrivateProfileSection("General", std::vector<std::string>{"a=1", "b=2"}, m_file));
    EXPECT_EQ(ReadFile(m_file), "[General]\r\na=1\r\nb=2\r\n");
    // Removing the only section leaves an empty file, not a missing one.
    ASSERT_TRUE(WritePrivateProfileSection("General", std::nullopt, m_file));
    EXPECT_EQ(ReadFile(m_file), "");
}

// An edit rewrites only its own line and keeps the spaces around '='. A new key goes after the
// section's last key with the file's LF ending, and the missing final line end is added on the
// way.
TEST_F(PrivateProfile, WritesKeepTheRestOfTheFileAsItWas) {
    // LF endings, comments, unknown lines, CP936 bytes and no final line end.
    const std::string before =
        "; \xC9\xE8\xD6\xC3\n"
        "[General]\n"
        "Skin = blue\n"
        "garbage line\n"
        "\n"
        "[\xCE\xC2\xB6\xC8]\n"
        "Cpu=70";
    WriteFile(m_file, before);
    ASSERT_TRUE(WritePrivateProfileString("General", "Skin", "red", m_file));
    ASSERT_TRUE(WritePrivateProfileString("\xCE\xC2\xB6\xC8", "Gpu", "80", m_file));
    EXPECT_EQ(ReadFile(m_file),
              "; \xC9\xE8\xD6\xC3\n"
              "[General]\n"
              "Skin = red\n"
              "garbage line\n"
              "\n"
              "[\xCE\xC2\xB6\xC8]\n"
              "Cpu=70\n"
              "Gpu=80\n");
    // A refused line leaves the file alone.
    EXPECT_FALSE(WritePrivateProfileString("General", "Skin", "two\r\nlines", m_file));
    // The CR LF in the value makes the write fail, so the earlier "red" is still what is read.
    EXPECT_EQ(GetPrivateProfileString("General", "Skin", "", m_file), "red");
}

// Deletes on a missing file succeed without creating the file or even a lock file, so the folder
// stays empty. A write into a missing folder fails and does not create that folder.
TEST_F(PrivateProfile, DeletesOnAMissingFileCreateNothingAndAMissingFolderFails) {
    ASSERT_TRUE(WritePrivateProfileString("General", "Skin", std::nullopt, m_file));
    ASSERT_TRUE(WritePrivateProfileString("General", std::nullopt, std::nullopt, m_file));
    EXPECT_TRUE(FolderEntries(m_dir.Path()).empty());
    EXPECT_FALSE(WritePrivateProfileString("General", "Skin", "blue", m_dir / "missing" / "Kestrix.set"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
}

// One byte over kMaxAtomicFileSize: reads fall back to the default, writes fail, and the size
// stays unchanged. Only the lock file, created by the write attempt, is added.
TEST_F(PrivateProfile, AnOversizedFileIsNeitherReadNorOverwritten) {
    WriteFile(m_file, "[General]\r\nSkin=blue\r\n");
    // Sparse, so the test writes no 16 MiB.
    ASSERT_EQ(::truncate(m_file.c_str(), static_cast<off_t>(kMaxAtomicFileSize + 1)), 0);
    EXPECT_EQ(GetPrivateProfileString("General", "Skin", "default", m_file), "default");
    EXPECT_FALSE(WritePrivateProfileString("General", "Skin", "red", m_file));
    EXPECT_EQ(std::filesystem::file_size(m_file), kMaxAtomicFileSize + 1);
    EXPECT_EQ(FolderEntries(m_dir.Path()), (std::vector<std::string>{".Kestrix.set.lock", "Kestrix.set"}));
}

// The rewrite keeps mode 0640. Writing through the symlink changes the target and leaves the link
// a link. The lock path comes from the target's name, so the link and the file share one lock.
TEST(AtomicFile, KeepsModeAndFollowsLinks) {
    TempDir dir;
    const auto file = dir / "data.ini";
    WriteFile(file, "[a]\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileString("a", "k", "v", file));
    EXPECT_EQ(ModeOf(file), 0640u);

    const auto link = dir / "link.ini";
    std::filesystem::create_symlink(file, link);
    ASSERT_TRUE(WritePrivateProfileString("a", "k2", "v2", link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(file), "[a]\nk=v\nk2=v2\n");
    EXPECT_EQ(LockFilePathFor(link), dir / ".data.ini.lock");
}

TEST(AtomicFile, ChangeSeesTheOldContentAndNothingMeansNoWrite) {
    TempDir dir;
    const auto file = dir / "f";
    std::vector<std::optional<std::string>> seen;
    auto append = [&](const std::optional<std::string>& old) -> std::optional<std::string> {
        seen.push_back(old);
        return old.value_or("") + "x";
    };
    // The first call sees nullopt (no file) and writes "x"; the second sees "x" and writes "xx".
    ASSERT_TRUE(UpdateFileLocked(file, append));
    ASSERT_TRUE(UpdateFileLocked(file, append));
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, "x"}));
    EXPECT_EQ(ReadWholeFile(file), "xx");

    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // A callback that returns nothing means no write, so the inode stays the same.
    ASSERT_TRUE(UpdateFileLocked(file, [](const std::optional<std::string>&) { return std::nullopt; }));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // not replaced

    EXPECT_EQ(ReadWholeFile(dir / "missing"), std::nullopt);
    EXPECT_EQ(ReadWholeFile(file, 1), std::nullopt);  // over the given limit
    // The existing "xx" is already 2 bytes, over the limit of 1, so the update fails when it
    // reads.
    EXPECT_FALSE(UpdateFileLocked(file, append, 1));
    EXPECT_FALSE(UpdateFileLocked(file, append, 2));  // "xxx" could not be read back
    EXPECT_EQ(ReadWholeFile(file), "xx");
}

// The first name follows the temp pattern for target "f" and stands for a dead writer's leftover,
// so the update removes it. A temp of another target, and a name that only starts like the
// pattern, stay.
TEST(AtomicFile, LeftoversOfADeadWriterAreRemovedAndOthersKept) {
    TempDir dir;
    const auto file = dir / "f";
    WriteFile(dir / ".f.tmp.999999.1", "half a fi");
    WriteFile(dir / ".other.tmp.1.1", "someone else's");
    WriteFile(dir / ".f.tmpfile", "not ours");
    ASSERT_TRUE(UpdateFileLocked(file, [](const std::optional<std::string>&) { return std::string("whole"); }));
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{".f.lock", ".f.tmpfile", ".other.tmp.1.1", "f"}));
}

TEST(AtomicFile, AnUpdateWaitsForTheLockHolder) {
    TempDir dir;
    const auto file = dir / "f";
    WriteFile(file, "0");
    // O_CREAT because no update has run yet to make the lock file. The flock here is on the same
    // file UpdateFileLocked locks, so the thread below must block.
    const int lock = ::open(LockFilePathFor(file).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        UpdateFileLocked(file, [](const std::optional<std::string>& old) { return *old + "1"; });
        done = true;
    });
    // While the lock is held the writer cannot finish; a short look is enough to catch one that
    // ignores the lock (the content would change).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    EXPECT_EQ(ReadFile(file), "0");
    // A change made by the holder is seen by the waiting writer.
    WriteFile(file, "5");
    ::close(lock);
    writer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(ReadFile(file), "51");
}

// Two ways an update can fail; both must leave the old file and no temp file.
TEST(AtomicFile, FailuresLeaveTheFileAndNoTempFile) {
    TempDir dir;
    const auto file = dir / "f";
    WriteFile(file, "old");
    auto replace = [](const std::optional<std::string>&) { return std::string("a longer new content"); };

    // A write that fails half-way (the file size limit stands in for a full disk).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE sends SIGXFSZ, which kills the process by default. Ignored, the
    // write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Four bytes lets "old" stand but not the 20-byte new content, so the write fails part way.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = UpdateFileLocked(file, replace);
    // Limit and handler are restored before the checks, so a failing check cannot leave them
    // changed.
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(file), "old");

    // A target that exists but cannot be read as a file is not replaced.
    const auto folder = dir / "folder";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(UpdateFileLocked(folder, replace));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Each attempt left its lock file, but no temp file remains.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{".f.lock", ".folder.lock", "f", "folder"}));
}

}  // namespace
}  // namespace tessel::platform
