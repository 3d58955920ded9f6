// The task manager against scripted servers on 127.0.0.1: downloads through the ".jc" file and
// its renames, merged tasks, posts and the multipart upload byte for byte. Callbacks are counted
// on the loop's thread, which the tests pump.
#include "net/TCommManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "LoopbackHttpServer.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::RawRequest;
using test::ServerConnection;

// 300000 bytes of pattern content, more than one 50000-byte piece in the merge test.
const std::string kFile = test::PatternContent(300000);

// calls counts reports so a second report would be caught; onLoopThread records whether the report
// ran on the thread that pumps the loop.
struct Done {
    int calls = 0;
    bool success = false;
    std::int32_t code = -1;
    std::string text;
    bool onLoopThread = false;
};

// Reads a whole file in binary; a missing file yields an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CommManagerTest : public ::testing::Test {
protected:
    // The status folder is created before the manager is built; the fixed boundary stamp lets the
    // upload test spell out the multipart body exactly.
    CommManagerTest() {
        std::filesystem::create_directories(m_status);
        TCommManager::Context context;
        context.loop = &m_loop;
        context.statusFolder = m_status;
        context.defaultThreadCount = 3;
        context.boundaryStamp = [] { return std::string("121426093015123"); };
        m_manager = std::make_unique<TCommManager>(std::move(context));
    }

    // Wraps a task of the given kind whose onDone fills done; done is captured by reference and
    // must outlive the report.
    std::shared_ptr<TTaskParams> Task(std::uint8_t kind, std::string url, Done& done) {
        auto task = std::make_shared<TTaskParams>();
        task->kind = kind;
        task->URL = std::move(url);
        task->onDone = [this, &done](bool success, std::int32_t code, const std::string& text) {
            ++done.calls;
            done.success = success;
            done.code = code;
            done.text = text;
            // m_loopThread is the thread that built the fixture, which is also the one that pumps
            // m_loop in PumpUntil.
            done.onLoopThread = std::this_thread::get_id() == m_loopThread;
        };
        return task;
    }

    // Pumps the loop in 10 ms slices until the condition holds or the limit passes; it returns
    // either way, so the tests assert afterwards.
    void PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < end) m_loop.PumpFor(10ms);
        m_loop.PumpFor(50ms);  // a second report, if there were one, shows now
    }

    test::TempDir m_dir;
    // Initialised from m_dir, which is declared before it; m_manager, declared last, is destroyed
    // before the loop and the folder it uses.
    std::filesystem::path m_status = m_dir / "StatsFiles";
    platform::MessageLoop m_loop;
    std::thread::id m_loopThread = std::this_thread::get_id();
    std::unique_ptr<TCommManager> m_manager;
};

TEST_F(CommManagerTest, DownloadGoesThroughTheJcFileAndItsRenames) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeContent(request, connection, kFile);
    });
    Done done;
    std::vector<TCommProgress> progress;
    auto task = Task(TTaskParams::Download, server.Url("/files/driver.bin"), done);
    // The finished file loses one more character: "driver.bin1" becomes "driver.bin".
    task->destination = (m_dir / "driver.bin1").string();
    task->renameSuffix = 0;
    task->onProgress = [&progress](const TCommProgress& p) { progress.push_back(p); };
    // A status file named after the destination lives in the status folder; a finished download
    // removes it.
    std::ofstream(m_status / "driver.bin1.Status") << "state";

    m_manager->AddTask(task);
    // AddTask marks the task running and creates the ".jc" file next to the destination before
    // returning.
    EXPECT_TRUE(task->running);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "driver.bin1.jc"));
    PumpUntil([&] { return done.calls > 0; });

    ASSERT_EQ(done.calls, 1);
    EXPECT_TRUE(done.success);
    EXPECT_EQ(done.code, 200);
    // A successful download reports 200 with the URL as its text, on the loop's thread.
    EXPECT_EQ(done.text, task->URL);
    EXPECT_TRUE(done.onLoopThread);
    EXPECT_FALSE(task->running);
    // The ".jc" file is renamed to the destination and that to the shorter name, leaving neither
    // behind.
    EXPECT_TRUE(ReadFile(m_dir / "driver.bin") == kFile);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "driver.bin1.jc"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "driver.bin1"));
    EXPECT_FALSE(std::filesystem::exists(m_status / "driver.bin1.Status"));
    ASSERT_FALSE(progress.empty());
    // The last progress report carries the full size.
    EXPECT_EQ(progress.back().totalSize, kFile.size());
    // The request carried the engine's referrer.
    EXPECT_EQ(server.Requests().front().Header("Referer"), server.Url("/files/index.htm"));
}

TEST_F(CommManagerTest, ExistingDestinationIsReportedWithoutADownload) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeContent(request, connection, kFile);
    });
    std::ofstream(m_dir / "have.bin") << "old";
    Done done;
    auto task = Task(TTaskParams::Download, server.Url("/have.bin"), done);
    task->destination = (m_dir / "have.bin").string();
    m_manager->AddTask(task);
    EXPECT_EQ(done.calls, 0);  // never inside AddTask
    PumpUntil([&] { return done.calls > 0; }, 2s);
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(done.success);
    EXPECT_EQ(done.code, 200);
    // The existing file counts as a success without a request or a ".jc" file.
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "have.bin.jc"));
    EXPECT_EQ(ReadFile(m_dir / "have.bin"), "old");

    // Forced, it is downloaded, and the force flag sends the end to on cancel instead.
    Done forcedDone;
    // cancels sums the suffixes passed to onCancel, so 4 means one call with renameSuffix 4.
    int cancels = 0;
    auto forced = Task(TTaskParams::Download, server.Url("/other.bin"), forcedDone);
    forced->destination = (m_dir / "have.bin").string();
    forced->force = true;
    forced->renameSuffix = 4;
    forced->onCancel = [&cancels](std::int32_t suffix) { cancels += suffix; };
    m_manager->AddTask(forced);
    PumpUntil([&] { return cancels > 0; });
    EXPECT_EQ(cancels, 4);
    EXPECT_EQ(forcedDone.calls, 0);
    EXPECT_TRUE(ReadFile(m_dir / "have.bin.jc") == kFile);  // left for the caller
}

TEST_F(CommManagerTest, EqualUrlMergesIntoTheRunningTaskWithoutRestart) {
    // The first piece is sent, then the server waits until the test lets it go on.
    std::promise<void> goOn;
    const std::shared_future<void> resume = goOn.get_future().share();
    // The handler needs the server to post a note, but the server exists only once its constructor
    // returns, so the pointer is set just after; requests, and with them the handler, come later.
    LoopbackHttpServer* self = nullptr;
    LoopbackHttpServer server([&self, resume](const RawRequest& request, ServerConnection& connection) {
        test::ServeOptions options;
        options.pieceSize = 50000;
        options.afterPiece = [&self, resume](std::size_t sent, ServerConnection&) {
            if (sent == 50000) {
                self->Note("held");
                // The wait is bounded so a failing test does not keep the server's thread forever.
                resume.wait_for(30s);
            }
        };
        test::ServeContent(request, connection, kFile, options);
    });
    self = &server;
    Done first;
    Done second;
    auto a = Task(TTaskParams::Download, server.Url("/Drivers/NET.cab"), first);
    a->destination = (m_dir / "net.cab").string();
    // One thread makes the download a single request, so the request count below shows whether it
    // restarted.
    a->threadCount = 1;
    auto b = Task(TTaskParams::Download, server.Url("/drivers/net.CAB"), second);
    b->destination = (m_dir / "elsewhere.cab").string();

    const TCommTaskId id = m_manager->AddTask(a);
    ASSERT_TRUE(server.WaitForNote("held"));
    // The merge returns a's id and keeps one task; only b's callback reports, and b's destination
    // is never written.
    EXPECT_EQ(m_manager->AddTask(b), id);
    EXPECT_EQ(m_manager->Count(), 1u);
    EXPECT_TRUE(a->running);
    goOn.set_value();
    PumpUntil([&] { return first.calls + second.calls > 0; });

    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 200);
    EXPECT_EQ(server.RequestCount(), 1u);  // not restarted
    EXPECT_TRUE(ReadFile(m_dir / "net.cab") == kFile);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "elsewhere.cab"));
}

TEST_F(CommManagerTest, PostsReportTheAnswerAndIdsStayStable) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        if (request.Path() == "/fail") {
            test::ServeStatus(connection, 500, "Internal Server Error", "oops");
        } else {
            test::ServeStatus(connection, 200, "OK", "got:" + request.body);
        }
    });
    Done one;
    Done two;
    Done three;
    auto t1 = Task(TTaskParams::Post, server.Url("/score_all4.php"), one);
    t1->body = "a=1&b=%E4";
    auto t2 = Task(TTaskParams::Post, server.Url("/fail"), two);
    auto t3 = Task(TTaskParams::Post, server.Url("/third"), three);
    t3->body = "x";
    const TCommTaskId id1 = m_manager->AddTask(t1);
    const TCommTaskId id2 = m_manager->AddTask(t2);
    const TCommTaskId id3 = m_manager->AddTask(t3);
    EXPECT_NE(id1, id2);
    PumpUntil([&] { return one.calls + two.calls + three.calls == 3; });

    EXPECT_TRUE(one.success);
    // A successful post reports code 0, not the HTTP status, with the answer's body as its text;
    // the failed post has empty text.
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(one.text, "got:a=1&b=%E4");
    EXPECT_FALSE(two.success);
    EXPECT_EQ(two.text, "");
    EXPECT_EQ(three.text, "got:x");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        if (request.Path() == "/score_all4.php") {
            EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
        }
    }

    // Removing a task leaves the others answering to their ids.
    m_manager->RemoveTask(id2);
    // Removing an id twice is harmless; the other tasks keep their ids and the removed id yields
    // nullptr.
    m_manager->RemoveTask(id2);
    EXPECT_EQ(m_manager->Task(id3), t3);
    EXPECT_EQ(m_manager->Task(id1), t1);
    EXPECT_EQ(m_manager->Task(id2), nullptr);
    EXPECT_EQ(m_manager->Count(), 2u);
}

TEST_F(CommManagerTest, UploadSendsTheMultipartBodyByteForByte) {
    LoopbackHttpServer server(
        [](const RawRequest&, ServerConnection& connection) { test::ServeStatus(connection, 200, "OK", "stored"); });
    // The explicit length keeps the bytes past the embedded zero; with "\r\n--" inside, the
    // byte-for-byte check covers content that looks like a delimiter.
    const std::string picture("\xFF\xD8\x00 picture \r\n--\xFF\xD9", 19);
    { std::ofstream(m_dir / "share.jpg", std::ios::binary) << picture; }
    Done done;
    auto upload = Task(TTaskParams::Upload, server.Url("/upload.php"), done);
    // For an upload, body holds the path of the file to send; the form's file name is taken from
    // that path.
    upload->body = (m_dir / "share.jpg").string();
    m_manager->AddTask(upload);
    PumpUntil([&] { return done.calls > 0; });
    EXPECT_TRUE(done.success);
    EXPECT_EQ(done.text, "stored");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The boundary is eight dashes and the fixed stamp; each delimiter in the body puts two more
    // dashes before it.
    const std::string boundary = "--------121426093015123";
    EXPECT_EQ(requests[0].Header("Content-Type"), "multipart/form-data; boundary=" + boundary);
    EXPECT_EQ(requests[0].body,
              "----------121426093015123\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"share.jpg\"\r\n"
              "Content-Type: image/pjpeg\r\n\r\n" +
                  picture + "\r\n----------121426093015123--\r\n");

    // A file that is not there sends and reports nothing.
    Done missing;
    auto none = Task(TTaskParams::Upload, server.Url("/upload.php"), missing);
    none->body = (m_dir / "gone.jpg").string();
    m_manager->AddTask(none);
    // Pumps for the whole 200 ms, since no report is expected.
    PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(missing.calls, 0);
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(CommManagerTest, LocalCopyAndReportOnlyModes) {
    std::ofstream(m_dir / "source.inf") << "[Version]";
    struct Case {
        std::int32_t mode;
        std::string source;
        std::string destination;
        bool success;
        std::int32_t code;
    };
    // Mode 1 copies a local file, succeeding with 200 or failing with 0; mode 2 succeeds with 200
    // when the destination exists; mode 7 fails with 0 when it is absent.
    const Case cases[] = {
        {1, (m_dir / "source.inf").string(), (m_dir / "copy.inf").string(), true, 200},
        {1, (m_dir / "missing.inf").string(), (m_dir / "nocopy.inf").string(), false, 0},
        {2, "http://127.0.0.1:1/a", (m_dir / "source.inf").string(), true, 200},
        {7, "http://127.0.0.1:1/b", (m_dir / "absent.inf").string(), false, 0},
    };
    for (const auto& c : cases) {
        Done done;
        auto task = Task(TTaskParams::Download, c.source, done);
        task->mode = c.mode;
        task->destination = c.destination;
        m_manager->AddTask(task);
        PumpUntil([&] { return done.calls > 0; }, 2s);
        EXPECT_EQ(done.calls, 1) << c.destination;
        EXPECT_EQ(done.success, c.success) << c.destination;
        EXPECT_EQ(done.code, c.code) << c.destination;
    }
    // Only the first case produced a copy.
    EXPECT_EQ(ReadFile(m_dir / "copy.inf"), "[Version]");
}

TEST_F(CommManagerTest, RemovingARunningDownloadStopsItWithoutAReport) {
    LoopbackHttpServer server([](const RawRequest& request, ServerConnection& connection) {
        test::ServeOptions options;
        // The server holds the connection after every piece until ReleaseHeld.
        options.afterPiece = [](std::size_t, ServerConnection& c) { c.Hold(); };
        test::ServeContent(request, connection, kFile, options);
    });
    Done done;
    auto task = Task(TTaskParams::Download, server.Url("/slow.bin"), done);
    task->destination = (m_dir / "slow.bin").string();
    const TCommTaskId id = m_manager->AddTask(task);
    ASSERT_TRUE(server.WaitForRequests(1));
    // Removing the task while its transfer is held stops it; after the release no report arrives
    // and the manager is empty.
    m_manager->RemoveTask(id);
    server.ReleaseHeld();
    PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(done.calls, 0);
    EXPECT_FALSE(task->running);
    EXPECT_EQ(m_manager->Count(), 0u);
}

}  // namespace
}  // namespace tessel
