// The tips worker with the real Kestrix0.dll of the build reading tips data files written here:
// the page's lines, the tip lists filled once, and files that change nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "LogDat.h"
#include "app/TAdvThread.h"
#include "app/TipsWorkers.h"
#include "base/TextCodec.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTips =
    "[Sensor]\r\n"
    "散热|https://tessel.example/help=清理灰尘\r\n"
    "硬盘温度=不超过 55 ℃\r\n"
    "[PowerSave]\r\n"
    "[HardwareHealth]\r\n"
    "硬盘|坏道=请备份\r\n"
    "没有分隔=不取\r\n"
    "[UpgradeSuggestion]\r\n"
    "内存|容量=加装内存\r\n"
    "[Note]\r\n"
    "[AntiVirus]\r\n"
    "Name=守护者\r\n";

class TipsTest : public ::testing::Test {
protected:
    void WriteTips(const std::string& utf8Text) {
        std::ofstream(m_file, std::ios::binary | std::ios::trunc) << logdat::Encode(Utf8ToCp936(utf8Text));
    }

    TAdvThread::Context Context(const std::string& page, std::vector<std::vector<TipsLogNode>>& logs) {
        TAdvThread::Context context;
        context.libraryFolder = TESSEL_PROGRAM_BUILD_DIR;
        context.dataFile = m_file;
        context.pageName = page;
        context.tips = &m_tips;
        context.onLog = [&logs](std::vector<TipsLogNode> nodes) { logs.push_back(std::move(nodes)); };
        return context;
    }

    test::TempDir m_dir;
    std::filesystem::path m_file = m_dir / "Log.dat";
    TipLists m_tips;
};

TEST_F(TipsTest, PageLinesAndTipListsComeFromTheFile) {
    WriteTips(kTips);
    std::vector<std::vector<TipsLogNode>> logs;
    TAdvThread::Run(Context("Sensor", logs));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], (std::vector<TipsLogNode>{{"散热", "清理灰尘", "https://tessel.example/help"},
                                                 {"硬盘温度", "不超过 55 ℃", ""}}));
    EXPECT_EQ(m_tips.healthTips, (std::vector<TNote>{{"硬盘", "坏道", "请备份"}}));
    EXPECT_EQ(m_tips.upgradeSuggestions, (std::vector<TNote>{{"内存", "容量", "加装内存"}}));
    EXPECT_TRUE(m_tips.notes.empty());
    EXPECT_EQ(m_tips.antivirusName, "守护者");

    // A page whose section is empty gets no lines; the lists are not filled twice.
    TAdvThread::Run(Context("PowerSave", logs));
    TAdvThread::Run(Context("Sensor", logs));
    EXPECT_EQ(logs.size(), 2u);
    EXPECT_EQ(m_tips.healthTips.size(), 1u);
    EXPECT_EQ(m_tips.upgradeSuggestions.size(), 1u);
}

TEST_F(TipsTest, MissingOrDamagedFilesChangeNothing) {
    std::vector<std::vector<TipsLogNode>> logs;
    TAdvThread::Run(Context("Sensor", logs));  // no file
    WriteTips(kTips);
    {
        // One byte of the text changed: the checksum no longer holds.
        std::fstream file(m_file, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(logdat::kHeaderSize + 3));
        file.put('X');
    }
    TAdvThread::Run(Context("Sensor", logs));
    std::ofstream(m_file, std::ios::binary | std::ios::trunc) << "[Sensor]\r\nplain=text\r\n";
    TAdvThread::Run(Context("Sensor", logs));
    EXPECT_TRUE(logs.empty());
    EXPECT_TRUE(m_tips.healthTips.empty());
    EXPECT_EQ(m_tips.antivirusName, "");

    // Without the companion library nothing is read either.
    WriteTips(kTips);
    auto context = Context("Sensor", logs);
    context.libraryFolder = m_dir.Path();
    TAdvThread::Run(context);
    EXPECT_TRUE(logs.empty());
}

TEST_F(TipsTest, WorkersHandTheLinesToTheLoopThread) {
    WriteTips(kTips);
    platform::MessageLoop loop;
    const auto loopThread = std::this_thread::get_id();
    // The first candidate is missing: the second serves.
    TipsWorkers workers(loop, TESSEL_PROGRAM_BUILD_DIR, {m_dir / "missing" / "Log.dat", m_file});
    std::vector<TipsLogNode> shown;
    bool onLoopThread = false;
    workers.Start("Sensor", [&](const std::vector<TipsLogNode>& nodes) {
        shown = nodes;
        onLoopThread = std::this_thread::get_id() == loopThread;
    });
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (shown.empty() && std::chrono::steady_clock::now() < end) loop.PumpFor(10ms);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(onLoopThread);
    {
        // The worker holds the lists' lock for its whole run: the lists are complete once it is free.
        std::lock_guard lock(workers.Tips().lock);
        EXPECT_EQ(workers.Tips().healthTips.size(), 1u);
    }
    EXPECT_EQ(workers.DownloadTarget(), m_dir / "missing" / "Log.dat");
}

}  // namespace
}  // namespace tessel
