/*
 * Starts the real Tessel executable as child processes and checks single-instance behaviour
 * through each child's stderr. The children run with an offscreen Qt platform, a private runtime
 * root, a program folder seeded with the companion files, and TESSEL_DEBUG=messages.
 * RunningProgram spawns one instance and collects its stderr on a background thread, which WaitFor
 * searches under a mutex. WaitForMainWindow looks up the first instance's window through a
 * WindowDirectory in the shared runtime root. The tests cover a second start handing over its
 * page, ending on SIGTERM, and refusal to start when companion files are missing or changed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "app/StartupArguments.h"
#include "platform/MessageLoop.h"
#include "platform/Process.h"
#include "platform/WindowDirectory.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// The real program, started offscreen in a private runtime root and program folder.
class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& runtime, const std::filesystem::path& folder,
                   const std::vector<std::string>& arguments) {
        // The executable runs from the build folder, while TESSEL_PROGRAM_DIR points it at the
        // fixture's folder.
        std::vector<std::string> argv = {std::string(TESSEL_PROGRAM_BUILD_DIR) + "/Tessel"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        platform::SpawnOptions options;
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"TESSEL_RUNTIME_DIR", runtime.string()},
                               {"TESSEL_PROGRAM_DIR", folder.string()},
                               {"TESSEL_DEBUG", "messages"},
                               {"DISPLAY", std::nullopt}};
        options.error = platform::OutputMode::Capture;
        auto spawned = platform::Spawn(argv, options);
        if (!spawned) throw std::runtime_error(spawned.message);
        m_child = std::move(spawned.child);
        // The reader starts only after m_child is set, because ReadErrors reads the child's error
        // pipe. m_reader is declared last, so it is stopped and joined before the mutex and the
        // buffer it writes are destroyed.
        m_reader = std::jthread([this](std::stop_token stop) { ReadErrors(stop); });
    }
    ~RunningProgram() {
        // SIGKILL ends the child even while a message box waits for a user, and the wait then
        // reaps it.
        m_child->Signal(SIGKILL);
        m_child->Wait(10s);
    }

    // Waits until stderr holds `text` after position `from`; its position, or npos.
    std::size_t WaitFor(const std::string& text, std::size_t from = 0) {
        // The search polls every 10ms for up to 30s. The lock is held only during the search, so
        // the reader keeps appending. Passing an earlier match as `from` ensures the second text
        // appears after the first.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(m_mutex);
                const auto found = m_errors.find(text, from);
                if (found != std::string::npos) return found;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::string::npos;
    }
    std::string Errors() {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }
    std::optional<platform::ExitStatus> Wait(std::chrono::milliseconds timeout) { return m_child->Wait(timeout); }
    void Signal(int signal) { m_child->Signal(signal); }

private:
    void ReadErrors(const std::stop_token& stop) {
        const int fd = m_child->Error().Get();
        char buffer[4096];
        while (!stop.stop_requested()) {
            pollfd item{fd, POLLIN, 0};
            // The 50ms timeout lets a stop request be seen while the child is silent. A timeout or
            // a poll error just loops again.
            if (::poll(&item, 1, 50) <= 0) continue;
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            // End of file or a read error ends the thread, after which no more stderr text is
            // collected.
            if (count <= 0) break;
            std::lock_guard lock(m_mutex);
            m_errors.append(buffer, static_cast<std::size_t>(count));
        }
    }

    std::unique_ptr<platform::ChildProcess> m_child;
    std::mutex m_mutex;
    std::string m_errors;
    std::jthread m_reader;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_folder);
        // copy_file throws when the target already exists. This is why the folder is removed
        // before SetUp is called again inside a test.
        for (const char* name : {"Kestrix.sys", "Kestrix_x64.sys", "Orvexverify.dll", "Kestrix.manifest"}) {
            std::filesystem::copy_file(std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / name, m_folder / name);
        }
    }

    // Waits for the first instance's main window in the shared runtime root.
    bool WaitForMainWindow() {
        platform::MessageLoop loop;
        const platform::WindowDirectory directory(loop);
        // 3000 tries of 10ms give about 30 seconds. FindWindow returns 0 while no window matches.
        for (int i = 0; i < 3000; ++i) {
            if (directory.FindWindow("TFormMain", MainWindowCaption()) != 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    test::TempDir m_temp;
    test::ScopedRuntimeRoot m_root;
    std::filesystem::path m_folder = m_temp.Path() / "program";
};

TEST_F(SingleInstanceTest, SecondStartHandsOverItsPageAndEnds) {
    RunningProgram first(m_root.Path(), m_folder, {});
    ASSERT_TRUE(WaitForMainWindow()) << first.Errors();

    {
        // The second instance hands its page to the first and exits with success. P_WDJC maps to
        // page 1, and searching from `restored` requires the page message to come after the
        // restore.
        RunningProgram second(m_root.Path(), m_folder, {"/PAGE=P_WDJC"});
        const auto status = second.Wait(30s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->Succeeded());
    }
    const auto restored = first.WaitFor("main window: restore");
    ASSERT_NE(restored, std::string::npos) << first.Errors();
    EXPECT_NE(first.WaitFor("main window: start page 1", restored), std::string::npos) << first.Errors();

    // A splash start while an instance runs ends silently and activates nothing.
    const std::string before = first.Errors();
    {
        // p_qdgl maps to page 6, so the absence of "start page 6" shows the page was not handed
        // over.
        RunningProgram splash(m_root.Path(), m_folder, {"-splash", "/page=p_qdgl"});
        const auto status = splash.Wait(30s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->Succeeded());
    }
    // A fixed pause gives any message that was sent time to arrive before the checks.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(first.Errors().find("main window: start page 6"), std::string::npos);
    // Nothing reached the first instance from another process. (Its own traces and Qt's warnings
    // may still come, from a window of the first instance opening meanwhile.)
    const std::string after = first.Errors().substr(before.size());
    EXPECT_EQ(after.find(" received "), std::string::npos) << after;
}

TEST_F(SingleInstanceTest, TerminationEndsItAsTheSessionEnd) {
    RunningProgram program(m_root.Path(), m_folder, {});
    ASSERT_TRUE(WaitForMainWindow()) << program.Errors();
    // SIGTERM must end the program as a session end, with a successful exit status and the
    // session-end trace.
    program.Signal(SIGTERM);
    const auto status = program.Wait(30s);
    ASSERT_TRUE(status) << "SIGTERM did not end the program";
    EXPECT_TRUE(status->Succeeded()) << "exit " << status->code << " signal " << status->signal;
    EXPECT_NE(program.Errors().find("main window: the session ends"), std::string::npos) << program.Errors();
    // Its window is withdrawn, so the next start is not handed over to a dead instance.
    platform::MessageLoop loop;
    const platform::WindowDirectory directory(loop);
    // A caption of nullopt matches a TFormMain of any caption.
    EXPECT_EQ(directory.FindWindow("TFormMain", std::nullopt), 0u);
}

TEST_F(SingleInstanceTest, MissingCompanionFilesStopTheStart) {
    struct Case {
        const char* removed;
        const char* message;
    };
    // Removing either driver file gives the same message, which names both drivers.
    const Case cases[] = {
        {"Kestrix.sys", "Tessel运行所需的Kestrix.sys、Kestrix_x64.sys文件不存在，请重新下载安装。"},
        {"Orvexverify.dll", "Tessel运行所需的Orvexverify.dll文件不存在，请重新下载安装。"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of all four files and then removes one.
        std::filesystem::remove_all(m_folder);
        SetUp();
        std::filesystem::remove(m_folder / c.removed);
        RunningProgram program(m_root.Path(), m_folder, {});
        // The message box waits for the user; its text is also written on stderr.
        EXPECT_NE(program.WaitFor(c.message), std::string::npos) << program.Errors();
        platform::MessageLoop loop;
        const platform::WindowDirectory directory(loop);
        EXPECT_EQ(directory.FindWindow("TFormMain", std::nullopt), 0u);  // no main window was made
    }
}

TEST_F(SingleInstanceTest, AChangedCompanionFileStopsTheStart) {
    // One byte of the library differs from what the build wrote.
    const auto library = m_folder / "Orvexverify.dll";
    std::string bytes = test::ReadFile(library);
    // Flipping the lowest bit of the middle byte keeps the file size and changes only its content.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    std::filesystem::remove(library);
    test::WriteFile(library, bytes);
    RunningProgram program(m_root.Path(), m_folder, {});
    EXPECT_NE(program.WaitFor("Tessel的程序文件Orvexverify.dll已损坏，请重新下载安装。"), std::string::npos)
        << program.Errors();
}

}  // namespace
}  // namespace tessel
