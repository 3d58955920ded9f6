// A staged update applied at the next start: the program folder is swapped only for a package
// whose signature, size and digest check out.
#include <gtest/gtest.h>
#include <unistd.h>

#include "update/StagedUpdate.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateTestSupport.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using update::ApplyResult;

class StagedUpdateTest : public ::testing::Test {
protected:
    // Two files the package replaces, and a settings file and a data folder the package lacks,
    // which must survive.
    StagedUpdateTest() {
        // The running version's files, the user's settings and a data folder.
        test::WriteFileInFolders(m_program / "Tessel", "old program");
        test::WriteFileInFolders(m_program / "PDown.dll", "old engine");
        test::WriteFileInFolders(m_program / "Kestrix.set", "[General]\nAutoUpdate=1\n");
        test::WriteFileInFolders(m_program / "DriverBackup/display.zip", "backup");
    }

    // Stages `package` with a manifest of `fields` (size and digest filled from the package unless set).
    void Stage(const std::string& package, test::ManifestFields fields = {}, const std::string& tampered = {}) {
        const auto file = m_root / "download.tar.gz";
        test::WriteFileInFolders(file, package);
        const auto digest = update::DigestFile(file).value();
        if (fields.size == 0) fields.size = digest.size;
        if (fields.sha256.empty()) fields.sha256 = digest.sha256;
        ASSERT_TRUE(update::StageUpdate(m_program, test::SignedManifest(fields, tampered), file));
    }

    // The running version defaults to 2.0.0.0. The not-newer case passes 9.0.0.1.
    ApplyResult Apply(const std::string& running = "2.0.0.0") {
        return update::ApplyStagedUpdate(m_program, test::TestPublicKey(), running);
    }

    // Unchanged also means the staged Update folder and a Tessel.update-new folder beside the
    // program folder are gone.
    void ExpectUnchanged(const std::string& what) {
        EXPECT_EQ(test::ReadFile(m_program / "Tessel"), "old program") << what;
        EXPECT_EQ(test::ReadFile(m_program / "PDown.dll"), "old engine") << what;
        EXPECT_FALSE(fs::exists(m_program / "Update")) << what;
        EXPECT_FALSE(fs::exists(m_root / "Tessel.update-new")) << what;
    }

    test::TempDir m_dir;
    // Members are initialised in declaration order, so m_dir already exists when this runs.
    fs::path m_root = fs::canonical(m_dir.Path());
    fs::path m_program = m_root / "Tessel";
    // Holds a bare folder entry, lib/, ahead of the file inside it.
    std::string m_package = test::TarGz(
        {{"Tessel", "new program"}, {"PDown.dll", "new engine"}, {"lib/", ""}, {"lib/libextra.so", "extra"}});
};

TEST_F(StagedUpdateTest, NothingStagedLeavesTheFolder) {
    EXPECT_EQ(Apply(), ApplyResult::NothingStaged);
    EXPECT_EQ(test::ReadFile(m_program / "Tessel"), "old program");
}

// Files the package lacks are kept. The staging folder and both side folders are removed.
TEST_F(StagedUpdateTest, AGoodPackageReplacesTheProgramAndKeepsTheUsersFiles) {
    Stage(m_package);
    EXPECT_TRUE(fs::exists(m_program / "Update/update.dat"));
    EXPECT_EQ(Apply(), ApplyResult::Applied);
    EXPECT_EQ(test::ReadFile(m_program / "Tessel"), "new program");
    EXPECT_EQ(test::ReadFile(m_program / "PDown.dll"), "new engine");
    EXPECT_EQ(test::ReadFile(m_program / "lib/libextra.so"), "extra");
    EXPECT_EQ(test::ReadFile(m_program / "Kestrix.set"), "[General]\nAutoUpdate=1\n");
    EXPECT_EQ(test::ReadFile(m_program / "DriverBackup/display.zip"), "backup");
    EXPECT_FALSE(fs::exists(m_program / "Update"));
    EXPECT_FALSE(fs::exists(m_root / "Tessel.update-old"));
    EXPECT_FALSE(fs::exists(m_root / "Tessel.update-new"));
    // Applied once only.
    EXPECT_EQ(Apply("9.0.0.1"), ApplyResult::NothingStaged);
}

TEST_F(StagedUpdateTest, WhatDoesNotCheckOutIsDeletedAndNothingChanges) {
    struct Case {
        const char* name;
        test::ManifestFields fields;
        std::string tamperedVersion;
        std::string running;
    };
    const Case cases[] = {
        {"signature", {}, "9.0.0.2", "2.0.0.0"},
        {"digest", test::ManifestFields::WithDigest(std::string(64, '0')), "", "2.0.0.0"},
        {"size", test::ManifestFields::WithSize(3), "", "2.0.0.0"},
        {"not newer", {}, "", "9.0.0.1"},
    };
    // Each case stages again into the same folders. Every refusal deletes the staged package, so
    // each case starts clean.
    for (const auto& c : cases) {
        Stage(m_package, c.fields, c.tamperedVersion);
        EXPECT_EQ(Apply(c.running), ApplyResult::Refused) << c.name;
        ExpectUnchanged(c.name);
    }
}

TEST_F(StagedUpdateTest, APackageThatLeavesItsFolderIsNotApplied) {
    // Stage signs the true size and digest of each package, so these fail on their contents alone,
    // and the result is Failed rather than Refused.
    const std::map<std::string, std::string> packages[] = {
        {{"Tessel", "new"}, {"../outside", "escape"}},
        {{"Tessel", "new"}, {"link", "->/etc/passwd"}},
        {{"Tessel", "new"}, {"Update/update.dat", "again"}},
    };
    // Each case is labelled with its last key in std::map order.
    for (const auto& files : packages) {
        Stage(test::TarGz(files));
        EXPECT_EQ(Apply(), ApplyResult::Failed) << files.rbegin()->first;
        ExpectUnchanged(files.rbegin()->first);
        // The ../outside entry would land in m_root if it were written.
        EXPECT_FALSE(fs::exists(m_root / "outside"));
    }
}

TEST_F(StagedUpdateTest, AFolderTheUserCannotReplaceIsLeftToThePackageManager) {
    Stage(m_package);
    // Root may write any folder: for root the folder belongs to someone else instead (nobody).
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(m_program.c_str(), 65534, 65534), 0);
    } else {
        // Without write permission on the parent, the program folder cannot be renamed there.
        fs::permissions(m_root, fs::perms::owner_write, fs::perm_options::remove);
    }
    // The permissions are restored before any check, so a failing expectation still leaves the
    // folders as they were.
    const auto result = Apply();
    if (root) {
        ASSERT_EQ(::chown(m_program.c_str(), 0, 0), 0);
    } else {
        fs::permissions(m_root, fs::perms::owner_write, fs::perm_options::add);
    }
    EXPECT_EQ(result, ApplyResult::NotOwnFolder);
    EXPECT_EQ(test::ReadFile(m_program / "Tessel"), "old program");
}

}  // namespace
}  // namespace tessel
