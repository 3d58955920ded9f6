// The second task manager on the engine of this build: ids, merging, the commands and the reports,
// with the test thread as the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "net/LoopbackHttpServer.h"
#include "net/PDownTestSupport.h"
#include "net/TCommManager2.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// Holds the last completion report; called tells the waits below that a report arrived.
struct Done {
    bool called = false;
    bool success = false;
    int code = 0;
    std::string url;
};

// The callback refers to done, so each Done must outlive the task's report or the manager.
std::function<void(bool, int, const std::string&)> Into(Done& done) {
    return [&done](bool success, int code, const std::string& url) { done = Done{true, success, code, url}; };
}

TTaskParams2 Download(std::string url, std::filesystem::path destination,
                      std::function<void(bool, int, const std::string&)> onDone, int mode = 0,
                      std::function<void(const PDownProgress&)> onProgress = {}) {
    TTaskParams2 task;
    task.url = std::move(url);
    task.destination = std::move(destination);
    task.onDone = std::move(onDone);
    task.mode = mode;
    task.onProgress = std::move(onProgress);
    return task;
}

// A server whose first request for "/held" stops after 64 KB until released; everything else is
// served whole (with ranges honoured).
class HeldServer {
public:
    // The 512 KB pattern is served for every path but "/missing", which answers 404.
    explicit HeldServer(std::size_t size = std::size_t{512} * 1024)
        : m_content(test::PatternContent(size, 5)),
          m_server([this](const test::RawRequest& request, test::ServerConnection& connection) {
              if (request.Path() == "/missing") {
                  test::ServeStatus(connection, 404, "Not Found", "");
                  return;
              }
              // fetch_add returns the count before the increment, so only the first "/held"
              // request is held; a resumed request is served whole.
              const bool hold = request.Path() == "/held" && m_holds.fetch_add(1) == 0;
              test::ServeOptions options;
              bool held = false;
              // held belongs to this request, so one transfer waits at most once, after the first
              // piece that brings the bytes sent to 64 KB or more.
              options.afterPiece = [&](std::size_t sent, test::ServerConnection&) {
                  if (hold && !held && sent >= std::size_t{64} * 1024) {
                      held = true;
                      // The note lets a test wait until the transfer is actually held before it
                      // acts.
                      m_server.Note("held");
                      m_gate.Wait();
                  }
              };
              test::ServeContent(request, connection, m_content, options);
          }) {}

    // A test that failed before releasing the transfer does not leave the server's thread waiting.
    ~HeldServer() { m_gate.Open(); }
    HeldServer(const HeldServer&) = delete;
    HeldServer& operator=(const HeldServer&) = delete;

    test::LoopbackHttpServer& Server() { return m_server; }
    /// Lets the held transfer go on.
    void Release() { m_gate.Open(); }
    const std::string& Content() const { return m_content; }

private:
    std::string m_content;
    std::atomic<int> m_holds{0};
    test::Gate m_gate;
    // Declared last, so it is built after the content, counter and gate its handler uses, and
    // destroyed before them, after the destructor has opened the gate.
    test::LoopbackHttpServer m_server;
};

class CommManager2Test : public ::testing::Test {
protected:
    // By default the manager is pointed at the build directory, where the tests expect the engine;
    // postToGui sends reports into m_gui, which the test thread runs.
    CommManager2Context Context(const std::filesystem::path& folder = TESSEL_PROGRAM_BUILD_DIR) {
        CommManager2Context context;
        context.programFolder = folder;
        context.postToGui = m_gui.Poster();
        return context;
    }
    test::GuiQueue m_gui;
    test::TempDir m_folder;
};

// The temporary folder holds no engine, and the test expects the download to fail with 504.
TEST_F(CommManager2Test, WithoutTheEngineADownloadEndsWith504) {
    TCommManager2 manager(Context(m_folder.Path()));
    Done done;
    // No test server listens on loopback port 1.
    const auto id = manager.AddTask(Download("http://127.0.0.1:1/a", m_folder / "a", Into(done)));
    ASSERT_TRUE(m_gui.RunUntil([&] { return done.called; }));
    EXPECT_FALSE(done.success);
    EXPECT_EQ(done.code, 504);
    EXPECT_EQ(manager.IsRunning(id), false);
}

TEST_F(CommManager2Test, AnExistingDestinationIsReportedWithoutDownloading) {
    HeldServer server;
    // The destination exists before the task is added.
    std::ofstream(m_folder / "have.bin") << "already here";
    TCommManager2 manager(Context());
    Done done;
    manager.AddTask(Download(server.Server().Url("/have.bin"), m_folder / "have.bin", Into(done)));
    ASSERT_TRUE(m_gui.RunUntil([&] { return done.called; }));
    EXPECT_TRUE(done.success);
    EXPECT_EQ(done.code, 200);
    // No request reached the server and the old content is untouched.
    EXPECT_EQ(server.Server().RequestCount(), 0u);
    EXPECT_EQ(test::ReadFile(m_folder / "have.bin"), "already here");
}

// Other modes only report whether the destination exists; mode 1 copies a local file first.
TEST_F(CommManager2Test, LocalModesReportTheDestination) {
    std::ofstream(m_folder / "source.inf") << "[Version]";
    struct Case {
        int mode;
        std::string url;
        bool success;
        int code;
    };
    // Mode 1 copies a local source and succeeds with 200, or fails with 0 when the source is
    // absent; mode 7 only checks the destination, absent here, and fails with 0.
    const Case cases[] = {
        {1, (m_folder / "source.inf").string(), true, 200},
        {1, (m_folder / "no-such-file").string(), false, 0},
        {7, "http://unused/", false, 0},
    };
    TCommManager2 manager(Context());
    int index = 0;
    for (const auto& c : cases) {
        const auto destination = m_folder / ("copy" + std::to_string(index++));
        Done done;
        manager.AddTask(Download(c.url, destination, Into(done), c.mode));
        ASSERT_TRUE(m_gui.RunUntil([&] { return done.called; })) << c.url;
        EXPECT_EQ(done.success, c.success) << c.url;
        EXPECT_EQ(done.code, c.code) << c.url;
        // The destination exists exactly in the successful cases.
        EXPECT_EQ(std::filesystem::exists(destination), c.success) << c.url;
    }
}

TEST_F(CommManager2Test, AMergedRunningTaskOnlyTakesTheNewCallbacks) {
    HeldServer server;
    TCommManager2 manager(Context());
    Done first;
    Done second;
    const auto destination = m_folder / "driver.exe";
    // The first task is held on the server after 64 KB, so it is still running when the second is
    // added.
    const auto id = manager.AddTask(Download(server.Server().Url("/held"), destination, Into(first)));
    ASSERT_TRUE(server.Server().WaitForNote("held"));
    EXPECT_EQ(manager.IsRunning(id), true);

    // Scheme and path differ from the first task's URL only in case; the manager is expected to
    // treat them as one task and return the same id.
    std::string upper = server.Server().Url("/HELD");
    upper.replace(0, 4, "HTTP");
    const auto merged = manager.AddTask(Download(upper, m_folder / "other.exe", Into(second)));
    EXPECT_EQ(merged, id);
    EXPECT_EQ(manager.TaskCount(), 1u);
    // Only the second task's callback reports; the first's was replaced by the merge. One request
    // shows the transfer went on rather than restarting, and the file lands at the first task's
    // destination.
    server.Release();
    ASSERT_TRUE(m_gui.RunUntil([&] { return second.called; }));
    EXPECT_FALSE(first.called);
    EXPECT_TRUE(second.success);
    EXPECT_EQ(second.code, 200);
    EXPECT_EQ(server.Server().RequestCount(), 1u);
    EXPECT_EQ(test::ReadFile(destination), server.Content());
    EXPECT_EQ(manager.IsRunning(id), false);
}

TEST_F(CommManager2Test, AMergedFailedTaskStartsAgain) {
    HeldServer server;
    TCommManager2 manager(Context());
    Done first;
    const auto id = manager.AddTask(Download(server.Server().Url("/missing"), m_folder / "m", Into(first)));
    ASSERT_TRUE(m_gui.RunUntil([&] { return first.called; }));
    EXPECT_FALSE(first.success);
    // A 404 is reported as code 1, not as the HTTP status.
    EXPECT_EQ(first.code, 1);

    Done second;
    // Adding the failed URL again returns the same id and starts it anew, so the server sees a
    // second request; the destination is left empty here.
    EXPECT_EQ(manager.AddTask(Download(server.Server().Url("/missing"), {}, Into(second))), id);
    ASSERT_TRUE(m_gui.RunUntil([&] { return second.called; }));
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(server.Server().RequestCount(), 2u);
}

TEST_F(CommManager2Test, PauseResumeAndProgressReports) {
    HeldServer server;
    TCommManager2 manager(Context());
    Done done;
    std::vector<PDownProgress> reports;
    const auto destination = m_folder / "big.bin";
    const auto id = manager.AddTask(Download(server.Server().Url("/held"), destination, Into(done), 0,
                                             [&](const PDownProgress& p) { reports.push_back(p); }));
    ASSERT_TRUE(server.Server().WaitForNote("held"));
    // Commands are carried out asynchronously; WaitForCommands lets the timer state be checked
    // once they are done.
    manager.WaitForCommands();
    EXPECT_TRUE(manager.TimerRunning(id));
    // The timer's round reports once the engine knows the size; the first bytes may land a round
    // later than the size.
    ASSERT_TRUE(m_gui.RunUntil(
        [&] {
            // The test drives the progress timer by hand on each round of the GUI loop, for up to
            // 30 seconds.
            manager.OnProgressTimer();
            return !reports.empty() && reports.back().downloadedBytes > 0;
        },
        30s));
    const auto& report = reports.back();
    EXPECT_EQ(report.totalBytes, static_cast<std::int64_t>(server.Content().size()));
    EXPECT_GT(report.downloadedBytes, 0);
    // percent is downloadedBytes × 100 / totalBytes, with totalBytes equal to the content's size.
    EXPECT_DOUBLE_EQ(report.percent, static_cast<double>(report.downloadedBytes) * 100.0 /
                                         static_cast<double>(server.Content().size()));

    // After a pause the timer stops but the task still counts as running.
    manager.PauseTask(id);
    manager.WaitForCommands();
    EXPECT_FALSE(manager.TimerRunning(id));
    EXPECT_EQ(manager.IsRunning(id), true);
    // Releasing the server lets the held transfer end; the partial file stays, and no second
    // request has been made yet.
    server.Release();
    const auto partial = TPDownPartialPath(destination);
    // The engine's "paused" arrives once the transfer has ended.
    ASSERT_TRUE(
        m_gui.RunUntil([&] { return std::filesystem::exists(partial) && server.Server().RequestCount() == 1; }));

    // Resuming sends a second request with a Range header, and the finished file matches the
    // content byte for byte.
    manager.ResumeTask(id);
    ASSERT_TRUE(m_gui.RunUntil([&] { return done.called; }));
    EXPECT_TRUE(done.success);
    const auto requests = server.Server().Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].Header("Range").has_value());
    EXPECT_EQ(test::Sha256Hex(test::ReadFile(destination)), test::Sha256Hex(server.Content()));

    // Unknown ids are ignored.
    manager.PauseTask(id + 100);
    manager.StopTask(id + 100);
    manager.ResumeTask(id + 100);
    // The one task remains; calls with an id that was never handed out changed nothing.
    EXPECT_EQ(manager.TaskCount(), 1u);
}

TEST_F(CommManager2Test, StopDeletesThePartialFile) {
    HeldServer server;
    TCommManager2 manager(Context());
    Done done;
    const auto destination = m_folder / "stopped.bin";
    const auto id = manager.AddTask(Download(server.Server().Url("/held"), destination, Into(done)));
    ASSERT_TRUE(server.Server().WaitForNote("held"));
    // While the transfer is held, only the partial file exists.
    ASSERT_TRUE(std::filesystem::exists(TPDownPartialPath(destination)));
    // The stop is queued, so WaitForCommands lets it take effect before the server is released;
    // afterwards neither file is left and the task is not running.
    manager.StopTask(id);
    manager.WaitForCommands();
    server.Release();
    EXPECT_EQ(manager.IsRunning(id), false);
    EXPECT_FALSE(manager.TimerRunning(id));
    EXPECT_FALSE(std::filesystem::exists(TPDownPartialPath(destination)));
    EXPECT_FALSE(std::filesystem::exists(destination));
    // Running the queued GUI reports shows that a stopped task never calls onDone.
    m_gui.RunPending();
    EXPECT_FALSE(done.called);
}

// Kind 2 posts its body and reports the HTTP status; posts are never merged.
TEST_F(CommManager2Test, PostsReportTheirStatus) {
    // Answers 200 with a body for "/report" and 500 for any other path.
    test::LoopbackHttpServer server([](const test::RawRequest& request, test::ServerConnection& connection) {
        if (request.Path() == "/report") {
            test::ServeStatus(connection, 200, "OK", "stored");
        } else {
            test::ServeStatus(connection, 500, "Internal Server Error", "");
        }
    });
    test::ScopedEnv noProxy("http_proxy", std::nullopt);
    TCommManager2 manager(Context());
    struct Case {
        std::string path;
        bool success;
        int code;
    };
    // The third case repeats the first URL so that the distinct ids and the count of three can be
    // checked.
    const Case cases[] = {{"/report", true, 200}, {"/broken", false, 500}, {"/report", true, 200}};
    std::vector<TCommManager2::TaskId> ids;
    for (const auto& c : cases) {
        Done done;
        TTaskParams2 post;
        post.kind = 2;
        post.url = server.Url(c.path);
        post.body = "a=1&b=2";
        post.onDone = Into(done);
        ids.push_back(manager.AddTask(std::move(post)));
        ASSERT_TRUE(m_gui.RunUntil([&] { return done.called; })) << c.path;
        EXPECT_EQ(done.success, c.success) << c.path;
        EXPECT_EQ(done.code, c.code) << c.path;
    }
    EXPECT_EQ(manager.TaskCount(), 3u);
    EXPECT_NE(ids[0], ids[2]);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The post carries its body unchanged.
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "a=1&b=2");
}

TEST_F(CommManager2Test, ReportsPostedAfterTheManagerWentDoNothing) {
    HeldServer server;
    Done done;
    {
        TCommManager2 manager(Context());
        manager.AddTask(Download(server.Server().Url("/held"), m_folder / "x", Into(done)));
        ASSERT_TRUE(server.Server().WaitForNote("held"));
        server.Release();
    }
    // Reports the manager posted before it went run now and must not reach done; the partial file
    // is gone as well.
    m_gui.RunPending();
    EXPECT_FALSE(done.called);
    EXPECT_FALSE(std::filesystem::exists(TPDownPartialPath(m_folder / "x")));
}

}  // namespace
}  // namespace tessel
