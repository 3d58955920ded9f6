// The update library as the program runs it: the test build of "Kestrix10.dll" (trusting the test
// key) in a temporary program folder, asking the web-service stand-in for its manifest and package.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <mutex>

#include "net/LoopbackHttpServer.h"
#include "net/WebServiceProcess.h"
#include "update/StagedUpdate.h"
#include "update/TV3SoftUpdateWrapper.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateTestSupport.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The statuses of one check, in order.
class Statuses {
public:
    void Add(const std::string& text, int type) {
        {
            std::lock_guard lock(m_mutex);
            m_all.push_back({text, type});
        }
        // The notify comes after the lock's scope ends, so a waiter woken in WaitForEnd can take
        // the mutex at once.
        m_changed.notify_all();
    }
    /// Waits for a status that ends the check (any type but 8).
    bool WaitForEnd(std::chrono::seconds limit = 60s) {
        std::unique_lock lock(m_mutex);
        // Only the last status is checked, so a run of type-8 statuses keeps the wait going. A
        // final status that came before the wait began satisfies the predicate at once instead of
        // being missed. The call returns false if the limit passes first.
        return m_changed.wait_for(lock, limit, [&] { return !m_all.empty() && m_all.back().type != 8; });
    }
    // Returns a copy, so the caller can keep the list after this object is gone.
    std::vector<UpdateStatus> All() {
        std::lock_guard lock(m_mutex);
        return m_all;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Every status from the result callback, in the order it arrived; m_mutex guards it because
    // the callback and the waiting test may both touch it.
    std::vector<UpdateStatus> m_all;
};

class UpdateLibraryTest : public ::testing::Test {
protected:
    // Builds the program folder before each test: the update library copied from the build tree,
    // plus a placeholder program whose "old program" content later shows whether anything was
    // replaced.
    UpdateLibraryTest() {
        fs::create_directories(m_program);
        fs::copy_file(fs::path(TESSEL_UPDATE_TEST_LIBRARY_DIR) / "Kestrix10.dll", m_program / "Kestrix10.dll");
        test::WriteFileInFolders(m_program / "Tessel", "old program");
    }

    // Publishes `package` under a manifest of `fields` (size and digest taken from the package
    // unless set) and starts the stand-in.
    void Publish(const std::string& package, test::ManifestFields fields = {}, const std::string& tampered = {}) {
        const auto updates = m_dir.Path() / "web/updates";
        test::WriteFileInFolders(updates / "Tessel-9.0.0.1.tar.gz", package);
        const auto digest = update::DigestFile(updates / "Tessel-9.0.0.1.tar.gz").value();
        // A zero size and an empty digest mean "take from the package", so the cases that set a
        // wrong size or digest keep it while all others get matching values.
        if (fields.size == 0) fields.size = digest.size;
        if (fields.sha256.empty()) fields.sha256 = digest.sha256;
        // When tampered is not empty, the manifest carries that version while the signature covers
        // fields.version.
        test::WriteFileInFolders(updates / "manifest", test::SignedManifest(fields, tampered));
        m_web = std::make_unique<test::WebServiceProcess>(m_dir.Path() / "web/store.db");
        ASSERT_GT(m_web->Port(), 0) << m_web->FirstLine();
        // Written only after the port is known, because the server address includes it; the
        // library gets its update server from this settings file.
        test::WriteFileInFolders(m_program / "Kestrix.set", "[Update]\nServer=" + m_web->Base() + "\n");
    }

    std::vector<UpdateStatus> Check(const std::string& version = "2.0.0.0") {
        Statuses statuses;
        {
            // The wrapper lives in an inner scope, so it is destroyed before the statuses are
            // read. statuses outlives it because the callback captures it by reference.
            TV3SoftUpdateWrapper wrapper(m_program);
            wrapper.identity = u"0123ABCD";
            // Widens each char to a char16_t, which holds for the ASCII version strings used here.
            wrapper.version = std::u16string(version.begin(), version.end());
            wrapper.mode = 0;
            wrapper.onResult = [&](const std::string& text, int type) { statuses.Add(text, type); };
            wrapper.Init();
            EXPECT_TRUE(wrapper.Ready());
            wrapper.Run();
            // A timeout fails the test, but whatever statuses were collected are still returned
            // for the later checks.
            EXPECT_TRUE(statuses.WaitForEnd());
        }
        return statuses.All();
    }

    test::TempDir m_dir;
    // m_dir is declared first, so it exists before this initializer uses its path; the path is
    // made canonical so the library and the test name the same folder.
    fs::path m_program = fs::canonical(m_dir.Path()) / "Tessel";
    std::unique_ptr<test::WebServiceProcess> m_web;
    // A single regular file named Tessel, so applying the package overwrites the constructor's
    // placeholder.
    std::string m_package = test::TarGz({{"Tessel", "new program"}});
};

TEST_F(UpdateLibraryTest, ANewerVersionIsDownloadedStagedAndAppliedAtTheNextStart) {
    Publish(m_package);
    const auto statuses = Check();
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.front().text, "正在检测可用的更新信息...");
    // rfind at position 0 is a prefix test: the second status is the progress text followed by a
    // percentage.
    EXPECT_EQ(statuses[1].text.rfind("正在升级... ", 0), 0u) << statuses[1].text;
    EXPECT_EQ(statuses.back().text, "升级完毕，请退出后重新启动本软件。");
    EXPECT_EQ(statuses.back().type, 2);
    EXPECT_TRUE(fs::exists(m_program / "Update/update.dat"));
    EXPECT_EQ(test::ReadFile(m_program / "Update/package.tar.gz"), m_package);
    // After staging, the download area is gone, and only update.dat and the package remain.
    EXPECT_FALSE(fs::exists(m_program / "Update/download"));

    // This applies the staged update as the next start would, using the same key and current
    // version that the check used.
    EXPECT_EQ(update::ApplyStagedUpdate(m_program, test::TestPublicKey(), "2.0.0.0"), update::ApplyResult::Applied);
    EXPECT_EQ(test::ReadFile(m_program / "Tessel"), "new program");
    // The settings file is not in the package, so it survives the apply.
    EXPECT_TRUE(fs::exists(m_program / "Kestrix.set"));
}

TEST_F(UpdateLibraryTest, TheSameVersionIsUpToDate) {
    Publish(m_package);
    const auto statuses = Check("9.0.0.1");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().text, "已经是最新版本");
    // An up-to-date answer creates no Update folder at all.
    EXPECT_FALSE(fs::exists(m_program / "Update"));
}

TEST_F(UpdateLibraryTest, AWrongSignatureIsACheckThatFailed) {
    Publish(m_package, {}, "9.0.0.2");
    const auto statuses = Check();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().text, "检查版本失败");
    EXPECT_FALSE(fs::exists(m_program / "Update/update.dat"));
    EXPECT_FALSE(fs::exists(m_program / "Update/package.tar.gz"));
}

TEST_F(UpdateLibraryTest, APackageOfTheWrongDigestOrSizeIsNotStaged) {
    // Sixty-four 'f' digits form a well-formed digest that does not match the package, and 12 is a
    // size that does not match either.
    const test::ManifestFields cases[] = {test::ManifestFields::WithDigest(std::string(64, 'f')),
                                          test::ManifestFields::WithSize(12)};
    for (const auto& fields : cases) {
        Publish(m_package, fields);
        const auto statuses = Check();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back().text, "升级包错误，请稍后重试！");
        EXPECT_EQ(statuses.back().type, 3);
        EXPECT_FALSE(fs::exists(m_program / "Update/update.dat"));
        EXPECT_FALSE(fs::exists(m_program / "Update/package.tar.gz"));
        EXPECT_EQ(test::ReadFile(m_program / "Tessel"), "old program");
        m_web.reset();
    }
}

// The signing tool's package and manifest, published as a maker would, are taken by the library
// and applied.
TEST_F(UpdateLibraryTest, ThePackageOfTheSigningToolIsStagedAndApplied) {
    const auto release = m_dir.Path() / "release";
    test::WriteFileInFolders(release / "Tessel", "released program");
    test::WriteFileInFolders(release / "lib/libcompanion.so", "companion");
    test::WriteFileInFolders(release / "Kestrix.set", "the maker's own settings");
    const std::string tool = std::string(TESSEL_SOURCE_DIR) + "/scripts/make-update-package";
    const std::string key = test::Fixture("update/test-key.pem").string();
    const std::string from = release.string();
    const std::string to = (m_dir.Path() / "web/updates").string();
    const char* argv[] = {tool.c_str(), "--key",      key.c_str(), "--version", "3.0.1",
                          "--from",     from.c_str(), "--to",      to.c_str(),  nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number; 0 only means the tool started, not that it succeeded.
    ASSERT_EQ(::posix_spawn(&pid, tool.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    int status = -1;
    ::waitpid(pid, &status, 0);
    // waitpid's status is 0 only for a normal exit with code 0.
    ASSERT_EQ(status, 0);
    const auto manifest =
        update::VerifyUpdateManifest(test::ReadFile(fs::path(to) / "manifest"), test::TestPublicKey());
    ASSERT_TRUE(manifest);
    // The tool names the package after the version passed to it; this checks its manifest before
    // any server is involved.
    EXPECT_EQ(manifest->package, "/update/Tessel-3.0.1.tar.gz");

    m_web = std::make_unique<test::WebServiceProcess>(m_dir.Path() / "web/store.db");
    ASSERT_GT(m_web->Port(), 0) << m_web->FirstLine();
    test::WriteFileInFolders(m_program / "Kestrix.set", "[Update]\nServer=" + m_web->Base() + "\n");
    const auto statuses = Check("3.0.0.9");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().type, 2) << statuses.back().text;
    EXPECT_EQ(update::ApplyStagedUpdate(m_program, test::TestPublicKey(), "3.0.0.9"), update::ApplyResult::Applied);
    EXPECT_EQ(test::ReadFile(m_program / "Tessel"), "released program");
    EXPECT_EQ(test::ReadFile(m_program / "lib/libcompanion.so"), "companion");
    // The user's settings stay; the maker's were not packed.
    EXPECT_EQ(test::ReadFile(m_program / "Kestrix.set"), "[Update]\nServer=" + m_web->Base() + "\n");
}

TEST_F(UpdateLibraryTest, NoReleasePublishedIsUpToDate) {
    // The stand-in answers 404 while its updates folder holds no manifest.
    fs::create_directories(m_dir.Path() / "web");
    m_web = std::make_unique<test::WebServiceProcess>(m_dir.Path() / "web/store.db");
    ASSERT_GT(m_web->Port(), 0) << m_web->FirstLine();
    test::WriteFileInFolders(m_program / "Kestrix.set", "[Update]\nServer=" + m_web->Base() + "\n");
    const auto statuses = Check();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().text, "已经是最新版本");
    EXPECT_FALSE(fs::exists(m_program / "Update"));
}

TEST_F(UpdateLibraryTest, NoServerIsACheckThatFailed) {
    // No connection is accepted on this port, so the check fails before any manifest is read.
    test::WriteFileInFolders(m_program / "Kestrix.set",
                             "[Update]\nServer=http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "\n");
    const auto statuses = Check();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().text, "检查版本失败");
}

}  // namespace
}  // namespace tessel
