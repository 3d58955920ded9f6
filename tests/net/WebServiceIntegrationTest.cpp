// The web-service stand-in as the program meets it: the executable "tessel-webservice" started
// with a free port, statistics pings sent by the one-shot reader, and the SQLite file read back.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <future>

#include "LoopbackHttpServer.h"
#include "net/FormEncoding.h"
#include "net/THttpReadThread.h"
#include "net/WebServiceAddress.h"
#include "support/TestSupport.h"
#include "webservice/WebServiceStore.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// "tessel-webservice --port PORT --db FILE" as a child whose first line of output is read.
class WebServiceProcess {
public:
    WebServiceProcess(const std::filesystem::path& database, int port = 0) {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::string program = std::string(TESSEL_PROGRAM_BUILD_DIR) + "/tessel-webservice";
        const std::string portText = std::to_string(port);
        const std::string databaseText = database.string();
        const char* argv[] = {program.c_str(), "--port", portText.c_str(), "--db", databaseText.c_str(), nullptr};
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            m_pid = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        m_output = output[0];
        m_line = ReadLine(20s);
    }

    ~WebServiceProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) ::close(m_output);
    }

    WebServiceProcess(const WebServiceProcess&) = delete;
    WebServiceProcess& operator=(const WebServiceProcess&) = delete;

    /// The first line the program printed.
    const std::string& FirstLine() const { return m_line; }
    int Port() const { return m_line.rfind("port ", 0) == 0 ? std::stoi(m_line.substr(5)) : 0; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(Port()); }

    /// Sends SIGTERM (unless it already ended) and returns the exit code; -1 when it did not end.
    int Terminate() {
        if (m_pid <= 0) return -1;
        ::kill(m_pid, SIGTERM);
        return Wait();
    }
    int Wait() {
        int status = 0;
        for (int round = 0; round < 2000; ++round) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    std::string ReadLine(std::chrono::milliseconds limit) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd ready{m_output, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(m_output, &c, 1) != 1) break;
            if (c == '\n') break;
            line += c;
        }
        return line;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_line;
};

// A GET by the one-shot reader, as the statistics pings are sent; returns (status, text).
std::pair<int, std::string> Get(const std::string& url) {
    THttpReadThread reader;
    reader.SetURL(url);
    std::promise<void> done;
    reader.SetOnDone([&](THttpReadThread&) { done.set_value(); });
    reader.Start();
    if (done.get_future().wait_for(30s) != std::future_status::ready) return {-1, ""};
    reader.Join();
    return {reader.StatusCode(), reader.ResponseText()};
}

TEST(WebService, StatisticsPathsKeepWhatArrives) {
    test::TempDir dir;
    const auto database = dir / "webservice.db";
    WebServiceProcess service(database);
    ASSERT_GT(service.Port(), 0) << service.FirstLine();

    const std::string content = "report|" + UrlEncode("张三") + "|" + UrlEncode("a@b.c") + "|";
    const std::string url2 = "/url2?pid=Tessel&type=open&action=p_run&appver=1.0.0.1&mid=0123456789ABCDEF";
    const std::string stat =
        "/stat/?pid=Tessel&type=brpt&action=userreport&hid=" + UrlEncode("PCI\\VEN_8086&DEV_1234") +
        "&content=" + content + "&appver=1.0.0.1&mid=m";
    const std::string disk = "/disk.php?p=" + UrlEncode("q83v+/8=");
    for (const auto& path : {url2, stat, disk}) {
        EXPECT_EQ(Get(WebServiceUrl(service.Base(), path)), (std::pair<int, std::string>{200, "OK"})) << path;
    }
    EXPECT_EQ(Get(WebServiceUrl(service.Base() + "/", "/nothing/here")).first, 404);
    EXPECT_EQ(service.Terminate(), 0);

    auto store = webservice::WebServiceStore::Open(database);
    ASSERT_TRUE(store);
    const auto pings = store->RequestsFor("/url2");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].method, "GET");
    EXPECT_EQ(pings[0].query, url2.substr(url2.find('?') + 1));
    EXPECT_EQ(pings[0].parameters, (std::vector<std::pair<std::string, std::string>>{{"pid", "Tessel"},
                                                                                     {"type", "open"},
                                                                                     {"action", "p_run"},
                                                                                     {"appver", "1.0.0.1"},
                                                                                     {"mid", "0123456789ABCDEF"}}));
    EXPECT_EQ(pings[0].receivedAt.size(), std::string("yyyy-MM-dd HH:mm:ss").size());

    const auto reports = store->RequestsFor("/stat/");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Parameter("hid"), "PCI\\VEN_8086&DEV_1234");
    EXPECT_EQ(reports[0].Parameter("content"), "report|张三|a@b.c|");
    EXPECT_EQ(reports[0].Parameter("type"), "brpt");

    const auto disks = store->RequestsFor("/disk.php");
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].Parameter("p"), "q83v+/8=");
    EXPECT_TRUE(store->RequestsFor("/nothing/here").empty());
}

TEST(WebService, RecordsSurviveARestart) {
    test::TempDir dir;
    const auto database = dir / "webservice.db";
    for (int run = 0; run < 2; ++run) {
        WebServiceProcess service(database);
        ASSERT_GT(service.Port(), 0) << service.FirstLine();
        EXPECT_EQ(Get(service.Base() + "/url2?run=" + std::to_string(run)).first, 200);
        EXPECT_EQ(service.Terminate(), 0);
    }
    auto store = webservice::WebServiceStore::Open(database);
    ASSERT_TRUE(store);
    const auto pings = store->RequestsFor("/url2");
    ASSERT_EQ(pings.size(), 2u);
    EXPECT_EQ(pings[0].Parameter("run"), "0");
    EXPECT_EQ(pings[1].Parameter("run"), "1");
    EXPECT_LT(pings[0].id, pings[1].id);
}

TEST(WebService, RefusesATakenPortAndAMissingDatabase) {
    test::TempDir dir;
    test::LoopbackHttpServer taken([](const test::RawRequest&, test::ServerConnection&) {});
    WebServiceProcess busy(dir / "a.db", taken.Port());
    EXPECT_EQ(busy.Port(), 0);
    EXPECT_EQ(busy.Wait(), 1);

    WebServiceProcess unwritable(dir / "no-such-folder" / "a.db");
    EXPECT_EQ(unwritable.Port(), 0);
    EXPECT_EQ(unwritable.Wait(), 1);
}

}  // namespace
}  // namespace tessel
