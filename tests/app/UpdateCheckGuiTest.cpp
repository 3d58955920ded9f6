// The update check of the main window with the update library that trusts the test key, against
// the web-service stand-in: the status line's texts, the label, and the restart question.
#include <gtest/gtest.h>

#include <sstream>

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include "app/gui/TFormMain.h"
#include "app/gui/UpdateStatusLine.h"
#include "core/GlobalState.h"
#include "net/WebServiceProcess.h"
#include "support/QtTestApplication.h"
#include "support/SessionSetup.h"
#include "support/TestSupport.h"
#include "ui/QtMessagePump.h"
#include "update/StagedUpdate.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateTestSupport.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Builds a program folder from the build's files plus a test update library and a settings file
// aimed at a local web service process that publishes one version. The tests then run an update
// check from an UpdateStatusLine or the main window and wait for the status text.
class UpdateCheckGui : public test::QtApplicationSuite {
protected:
    // A program folder made of this build's files, with the update library that trusts the test
    // key, and a stand-in that publishes version `published`.
    void Prepare(const std::string& published) {
        // Every build file is linked in except the update library, settings, manifest and Update
        // folder, which the test writes itself.
        fs::create_directories(m_program);
        for (const auto& entry : fs::directory_iterator(TESSEL_PROGRAM_BUILD_DIR)) {
            const auto name = entry.path().filename();
            if (name == "Kestrix10.dll" || name == "Kestrix.set" || name == "Kestrix.manifest" || name == "Update") {
                continue;
            }
            fs::create_symlink(entry.path(), m_program / name);
        }
        // The library is copied rather than linked, so the digest taken below is of the file this
        // folder holds.
        fs::copy_file(fs::path(TESSEL_UPDATE_TEST_LIBRARY_DIR) / "Kestrix10.dll", m_program / "Kestrix10.dll");
        // The program checks the update library against its manifest: this folder's manifest
        // vouches for the copy that trusts the test key.
        std::istringstream manifest(test::ReadFile(fs::path(TESSEL_PROGRAM_BUILD_DIR) / "Kestrix.manifest"));
        std::string text;
        for (std::string line; std::getline(manifest, line);) {
            // Keeps every manifest line except the library's and adds "<sha256>  <name>" for the
            // copy, so the manifest vouches for the test library.
            if (!line.ends_with(" Kestrix10.dll")) text += line + "\n";
        }
        text += update::DigestFile(m_program / "Kestrix10.dll").value().sha256 + "  Kestrix10.dll\n";
        test::WriteFile(m_program / "Kestrix.manifest", text);
        const auto updates = m_dir.Path() / "web/updates";
        // The archive and a signed manifest naming its size and digest are published under
        // web/updates, next to the store file the service opens.
        test::WriteFileInFolders(updates / "Tessel.tar.gz", test::TarGz({{"Tessel", "new program"}}));
        const auto digest = update::DigestFile(updates / "Tessel.tar.gz").value();
        test::WriteFileInFolders(updates / "manifest", test::SignedManifest({published, digest.size, digest.sha256,
                                                                             "/update/Tessel.tar.gz"}));
        m_web = std::make_unique<test::WebServiceProcess>(m_dir.Path() / "web/store.db");
        // A port of 0 means the service did not start; its first output line is shown to explain
        // why.
        ASSERT_GT(m_web->Port(), 0) << m_web->FirstLine();
        // The settings file's Update Server points at this service, so a check from m_program asks
        // it.
        test::WriteFileInFolders(m_program / "Kestrix.set", "[Update]\nServer=" + m_web->Base() + "\n");
    }

    static void Screenshot(QWidget& widget, const char* name) {
        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }

    test::ScopedRuntimeRoot m_root;
    test::TempDir m_dir;
    fs::path m_program = m_dir.Path() / "program";
    std::unique_ptr<test::WebServiceProcess> m_web;
    // Stays null until a test passes it to test::SessionSetup, and the tests dereference it only
    // after that call.
    GlobalState* m_state = nullptr;
};

TEST_F(UpdateCheckGui, TheStatusLineShowsUpToDateAndEnablesTheLabelAgain) {
    Prepare("1.0.0.0");
    GlobalState state;
    std::vector<std::uint32_t> messages;
    UpdateCheckContext context;
    context.programFolder = m_program;
    context.programVersion = "2.0.0.0";
    context.postToWindow = [&](std::uint32_t message) { messages.push_back(message); };
    UpdateStatusLine line("version", std::move(context), {&state, {}, {}, ""}, nullptr);
    line.CheckForUpdate(0);
    // The check label is disabled while the check runs and enabled again once the up-to-date text
    // shows.
    EXPECT_FALSE(line.CheckLabelEnabled());
    ASSERT_TRUE(PumpUntil([&] { return line.StatusText() == QString::fromUtf8("已经是最新版本"); }));
    EXPECT_TRUE(line.CheckLabelEnabled());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(fs::exists(m_program / "Update"));
}

TEST_F(UpdateCheckGui, TheMainWindowStagesANewerVersionAndAsksToRestart) {
    Prepare("9.0.0.1");
    QtMessagePump pump;
    platform::WindowDirectory directory(pump.Loop());
    auto session = std::make_unique<ProgramSession>(test::SessionSetup(directory, m_dir.Path(), m_program, m_state));
    m_state->programVersion = "2.0.0.0";
    {
        TFormMain form(*session, std::nullopt);
        form.show();
        form.UpdateLine().CheckForUpdate(0);
        const QString staged = QString::fromUtf8("升级完毕，请退出后重新启动本软件。");
        // Downloading, verifying and staging get 60 s rather than PumpUntil's default.
        ASSERT_TRUE(PumpUntil([&] { return form.UpdateLine().StatusText() == staged; }, std::chrono::seconds(60)));
        EXPECT_TRUE(fs::exists(m_program / "Update/update.dat"));
        // 0x467 arrives through the window's messages and opens the restart question.
        ASSERT_TRUE(PumpUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        Screenshot(form, "main-window-update-staged");
        auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(question, nullptr);
        // Rejecting the restart question must leave RestartAfterUpdate false.
        question->reject();
        ASSERT_TRUE(PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_FALSE(form.UpdateLine().Check().RestartAfterUpdate());
        form.close();
    }
}

TEST_F(UpdateCheckGui, TheMainWindowSaysItIsUpToDate) {
    // Equal versions count as up to date: the text shows, the label is enabled and no modal
    // question opens.
    Prepare("2.0.0.0");
    QtMessagePump pump;
    platform::WindowDirectory directory(pump.Loop());
    auto session = std::make_unique<ProgramSession>(test::SessionSetup(directory, m_dir.Path(), m_program, m_state));
    m_state->programVersion = "2.0.0.0";
    TFormMain form(*session, std::nullopt);
    form.show();
    form.UpdateLine().CheckForUpdate(0);
    ASSERT_TRUE(PumpUntil([&] { return form.UpdateLine().StatusText() == QString::fromUtf8("已经是最新版本"); }));
    EXPECT_TRUE(form.UpdateLine().CheckLabelEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Screenshot(form, "main-window-up-to-date");
    form.close();
}

}  // namespace
}  // namespace tessel
