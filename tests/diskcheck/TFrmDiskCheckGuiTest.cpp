/*
 * Drives the disk-check page end to end through its widgets, with a fake disk whose latencies,
 * failures and hold point the test sets through a Script shared with the fixture. The fixture
 * builds an 800-block disk and a partition from block 100 mounted at a temp folder, and maps two
 * files onto known blocks. MakeContext routes every outside call (pings, reports, advice, busy
 * state, navigation lock, save dialogs) into vectors the tests check afterwards. A test clicks the
 * check button, waits with WaitHeld until the worker sits inside a held read, and pumps the event
 * loop until queued batches or ScanFinished arrive. The last test scans a real loop device with
 * the page's own reader.
 */
#include "diskcheck/gui/TFrmDiskCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "diskcheck/CheckGrid.h"
#include "diskcheck/DiskCheckRules.h"
#include "diskcheck/LoopDevice.h"
#include "diskcheck/gui/TDiskGrid.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t kBlock = kCheckBlockSize;

// A disk whose reads take the times the test sets on a manual clock; a read can be held at a
// block until the test lets it go.
class FakeDisk final : public BlockReader {
public:
    // Shared by the fixture and every FakeDisk the page opens, so the test can change latencies,
    // failures and the hold point between and during scans; opened counts reader openings.
    struct Script {
        ManualClock* clock = nullptr;
        std::map<std::uint64_t, std::chrono::milliseconds> slow;  // by block
        std::set<std::uint64_t> failing;
        // A block number on the whole disk; UINT64_MAX means no hold. Release writes it under
        // mutex, so the waiting read's predicate sees the change.
        std::atomic<std::uint64_t> holdAt{UINT64_MAX};
        std::mutex mutex;
        std::condition_variable changed;
        // Set by the read that reaches holdAt and never cleared, so later WaitHeld calls return at
        // once.
        bool held = false;
        std::atomic<int> opened{0};
        void Release() {
            std::lock_guard lock(mutex);
            holdAt = UINT64_MAX;
            changed.notify_all();
        }
    };
    explicit FakeDisk(Script& script) : m_script(script) {}

    BlockRead Read(std::uint64_t offset, std::size_t length) override {
        // Offsets are absolute on the disk, so slow and failing keys are disk blocks: block 300
        // starts at offset 300 × kBlock.
        const std::uint64_t block = offset / kBlock;
        {
            std::unique_lock lock(m_script.mutex);
            // The read stops here, before the clock moves, until Release changes holdAt; held is
            // announced first so the test knows the worker is inside a read.
            if (block == m_script.holdAt) {
                m_script.held = true;
                m_script.changed.notify_all();
                m_script.changed.wait(lock, [&] { return m_script.holdAt != block; });
            }
        }
        const auto slow = m_script.slow.find(block);
        m_script.clock->Advance(slow == m_script.slow.end() ? 1ms : slow->second);
        // A failing block returns failure with 0 bytes; every other read returns the full length
        // asked for.
        if (m_script.failing.contains(block)) return {false, 0};
        return {true, length};
    }

private:
    Script& m_script;
};

class TFrmDiskCheckGui : public test::QtApplicationSuite {
protected:
    // The disk is 800 blocks of 262144 bytes, 209715200 in all, which the list shows as 209 MB.
    TFrmDiskCheckGui() {
        m_script.clock = &m_clock;
        // A disk of 800 blocks; its partition starts at block 100 and is mounted at the temp folder.
        m_disk.name = "WDC WD10EZEX-08WN4A0";
        m_disk.model = m_disk.name;
        m_disk.serial = "WD-WCC6Y0000001";
        m_disk.device = m_disk.diskDevice = "sdz";
        m_disk.isPhysical = true;
        m_disk.endOffset = m_disk.totalBytes = 800 * kBlock;
        m_partition = m_disk;
        m_partition.isPhysical = false;
        m_partition.device = "sdz1";
        m_partition.startOffset = 100 * kBlock;
        m_partition.totalBytes = m_partition.endOffset - m_partition.startOffset;
        m_partition.mountPoint = m_mount.Path();
        m_partition.fileSystem = "ext4";
        m_partition.name = m_mount.Path().string();
        std::filesystem::create_directories(m_mount / "文档");
        test::WriteFile(m_mount / "文档" / "毕业论文.doc", "d");
        test::WriteFile(m_mount / "music.flac", "m");
        // Partition-relative offsets: the .doc sits 200 blocks + 5000 bytes in, on disk block 300,
        // for 8192 bytes; music.flac starts 400 blocks in and covers disk blocks 500 to 502.
        m_extents[m_mount / "文档" / "毕业论文.doc"] = {{0, (300 - 100) * kBlock + 5000, 8192}};
        m_extents[m_mount / "music.flac"] = {{0, (500 - 100) * kBlock, 3 * kBlock}};
    }

    TFrmDiskCheck::Context MakeContext() {
        TFrmDiskCheck::Context context;
        // The whole disk comes first, so the entry selected by default is the 800-block disk.
        context.listDisks = [this] { return std::vector<TDISKINFO>{m_disk, m_partition}; };
        context.mayRead = [this](const TDISKINFO&) { return m_mayRead; };
        context.openReader = [this](const TDISKINFO&) {
            ++m_script.opened;
            BlockReaderOpening opening;
            if (m_openFails) {
                opening.permissionDenied = true;
                opening.error = "Permission denied";
            } else {
                opening.reader = std::make_unique<FakeDisk>(m_script);
            }
            return opening;
        };
        context.clock = &m_clock;
        context.scanMapFolder = m_maps.Path();
        context.traceFacilities.extents = [this](const std::filesystem::path& path) {
            const auto found = m_extents.find(path);
            // Paths with no entry in m_extents yield no extents.
            return found == m_extents.end() ? std::optional<std::vector<platform::FileExtent>>() : found->second;
        };
        // Every path reports device 1.
        context.traceFacilities.deviceOf = [](const std::filesystem::path&) { return std::optional<std::uint64_t>(1); };
        context.now = [this] { return m_now; };
        context.ping = [this](const std::string& action) { m_pings.push_back(action); };
        context.sendDiskReport = [this](const ClassCounts& counts) { m_reports.push_back(counts); };
        context.adviseBackup = [this](const std::string& text) { m_advice.push_back(text); };
        context.setBusy = [this](bool busy) { m_busy.push_back(busy); };
        context.lockNavigation = [this](bool locked) { m_locks.push_back(locked); };
        // Answers at once with a path in the exports folder, so an export is written during its
        // click; the suggested name is kept to read the file back.
        context.chooseSaveFile = [this](const std::string& suggested, const std::string&,
                                        const std::function<void(const std::string&)>& chosen) {
            m_suggested.push_back(suggested);
            chosen((m_exports / suggested).string());
        };
        return context;
    }

    bool WaitHeld() {
        std::unique_lock lock(m_script.mutex);
        // False if no read reaches holdAt within 20 s.
        return m_script.changed.wait_for(lock, 20s, [&] { return m_script.held; });
    }

    // Writes a screenshot only when TESSEL_SCREENSHOT_DIR is set.
    static void Save(QWidget& page, const char* name) {
        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            page.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }

    static QString Label(QWidget& page, const char* name) { return page.findChild<QLabel*>(name)->text(); }

    ManualClock m_clock;
    FakeDisk::Script m_script;
    TDISKINFO m_disk;
    TDISKINFO m_partition;
    test::TempDir m_mount;
    test::TempDir m_maps;
    test::TempDir m_exports;
    std::map<std::filesystem::path, std::vector<platform::FileExtent>> m_extents;
    bool m_mayRead = true;
    bool m_openFails = false;
    std::string m_now = "2026-12-14 03:30:00";
    std::vector<std::string> m_pings;
    std::vector<ClassCounts> m_reports;
    std::vector<std::string> m_advice;
    std::vector<bool> m_busy;
    std::vector<bool> m_locks;
    std::vector<std::string> m_suggested;
};

TEST_F(TFrmDiskCheckGui, AScanPaintsLiveReportsAndListsTheFilesOverSlowBlocks) {
    // By the thresholds RunCheck shows: 700 ms and 2000 ms are class 6, 150 ms class 5, 40 ms
    // class 4; 502 and 650 fail as class 7.
    m_script.slow = {{300, 700ms}, {450, 150ms}, {500, 40ms}, {501, 2000ms}};
    m_script.failing = {502, 650};
    // Blocks 0 to 719 are read before the worker halts at block 720.
    m_script.holdAt = 720;
    TFrmDiskCheck page(MakeContext());
    page.resize(800, 404);
    page.show();
    auto* disks = page.findChild<QComboBox*>("cbbDisk");
    auto* check = page.findChild<QPushButton*>("btnCheck");
    ASSERT_EQ(disks->count(), 2);
    EXPECT_EQ(disks->itemText(0), QString::fromUtf8("WDC WD10EZEX-08WN4A0  (209 MB)"));
    EXPECT_EQ(check->text(), QString::fromUtf8("开始测试"));
    ASSERT_TRUE(check->isEnabled());

    check->click();
    EXPECT_EQ(check->text(), QString::fromUtf8("停止扫描"));
    EXPECT_FALSE(disks->isEnabled());
    // Starting sends one ping and locks navigation once.
    EXPECT_EQ(m_pings, std::vector<std::string>{"p_disk1"});
    EXPECT_EQ(m_locks, std::vector<bool>{true});
    ASSERT_TRUE(WaitHeld());
    // The batches up to the held read arrive by queued signal; the grid follows the last rows.
    auto* grid = page.findChild<TDiskGrid*>("pnlGrid");
    // Pumping the event loop delivers the queued batches; during the scan the grid must sit on
    // LiveFirstRow for the blocks counted so far.
    ASSERT_TRUE(PumpUntil(
        [&] { return page.Scan().Blocks() >= 700 && grid->FirstRow() == LiveFirstRow(page.Scan().Blocks()); }));
    EXPECT_TRUE(page.Scanning());
    EXPECT_GE(grid->FirstRow(), 1u) << "past 690 blocks the first rows have scrolled away";
    // Blocks 502 and 650 fail before the hold at 720, so the class 7 count already reads 2.
    EXPECT_EQ(Label(page, "lblCount7"), "2");
    Save(page, "diskcheck-scanning");

    m_script.Release();
    bool finished = false;
    // Connected before pumping so the signal cannot be missed.
    QObject::connect(&page, &TFrmDiskCheck::ScanFinished, [&] { finished = true; });
    ASSERT_TRUE(PumpUntil([&] { return finished; }));
    EXPECT_FALSE(page.Scanning());
    EXPECT_EQ(check->text(), QString::fromUtf8("开始扫描"));
    EXPECT_EQ(page.Scan().Blocks(), 800u);

    // The report: the seven counts, and the backup advice for the unreadable blocks.
    ASSERT_EQ(m_reports.size(), 1u);
    // 800 blocks: 794 at 1 ms in class 1, one class 4 (500), one class 5 (450), two class 6 (300,
    // 501), two class 7 (502, 650).
    EXPECT_EQ(m_reports[0], (ClassCounts{794, 0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(Label(page, "lblCount1"), "794");
    EXPECT_EQ(Label(page, "lblCount5"), "1");
    EXPECT_EQ(m_advice.size(), 1u);
    // Busy state and navigation lock each switch on at the start and off at the end, once each.
    EXPECT_EQ(m_busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_locks, (std::vector<bool>{true, false}));

    // After the scan the grid can be scrolled; it starts on the last page.
    auto* scroll = page.findChild<QScrollBar*>("scrlbrPos");
    EXPECT_EQ(scroll->maximum(), static_cast<int>(GridScrollAfterScan(800).maximum));
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_TRUE(scroll->isEnabled());
    scroll->setValue(0);
    EXPECT_EQ(grid->FirstRow(), 0u);

    // The files over blocks 300 (class 6), 501 (class 6) and 502 (unreadable); block 450 is
    // slow (class 5) but no file lies there, and block 650 holds no file either.
    ASSERT_TRUE(page.LastTrace().has_value());
    auto* files = page.findChild<QListWidget*>("lstFiles");
    QStringList shown;
    for (int i = 0; i < files->count(); ++i) shown << files->item(i)->text();
    // Only two files: music.flac appears once with both its blocks; block 500 also lies under it
    // but, at class 4, is not named.
    ASSERT_EQ(page.LastTrace()->files.size(), 2u) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown.join("\n").contains(QString::fromUtf8("毕业论文.doc  [块 300]")));
    EXPECT_TRUE(shown.join("\n").contains(QString::fromUtf8("music.flac  [块 501,502]")));
    EXPECT_TRUE(Label(page, "lblCompare").contains(QString::fromUtf8("第一次扫描")));
    scroll->setValue(scroll->maximum());
    Save(page, "diskcheck-finished");

    // Exports: the CSV has a line per block, the picture every row of the grid.
    page.findChild<QPushButton*>("btnExportCsv")->click();
    page.findChild<QPushButton*>("btnExportPng")->click();
    ASSERT_EQ(m_suggested.size(), 2u);
    const std::string csv = test::ReadFile(m_exports / m_suggested[0]);
    // One header line plus one line per block: 801 line ends.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 801);
    // CRLF line ends; block 502's line carries its offset 502 × 262144 = 131596288, the block
    // length and class 7.
    EXPECT_NE(csv.find("\r\n502,131596288,262144,7,损坏,"), std::string::npos);
    QImage picture(QString::fromStdString((m_exports / m_suggested[1]).string()));
    ASSERT_FALSE(picture.isNull());
    // At 30 blocks a row, 800 blocks need 27 rows; the picture is 27 pitches high less one pixel.
    EXPECT_EQ(picture.height(), 27 * TDiskGrid::kPitch - 1);
    // Block 502 sits at column 502 % 30 = 22 and row 502 / 30 = 16; +2 samples inside its cell.
    EXPECT_EQ(picture.pixelColor(502 % 30 * TDiskGrid::kPitch + 2, 502 / 30 * TDiskGrid::kPitch + 2),
              DiskClassColour(7));

    // A second scan of the same disk: the blocks slower than last time are counted.
    m_script.slow = {{10, 200ms}};
    m_script.failing = {};
    // The compare label must quote the earlier scan's time, so the two times differ.
    m_now = "2026-12-15 09:00:00";
    finished = false;
    check->click();
    ASSERT_TRUE(PumpUntil([&] { return finished; }));
    ASSERT_EQ(page.SlowerBlocks().size(), 1u);
    EXPECT_EQ(page.SlowerBlocks()[0].block, 10u);
    EXPECT_EQ(Label(page, "lblCompare"), QString::fromUtf8("与上次扫描（2026-12-14 03:30:00）相比变慢的块：1"));
}

TEST_F(TFrmDiskCheckGui, StoppingReturnsAtOnceAndTheEndFollowsTheWorker) {
    // Blocks 0 to 39 are read, then the worker waits inside the read of block 40.
    m_script.holdAt = 40;
    TFrmDiskCheck page(MakeContext());
    auto* check = page.findChild<QPushButton*>("btnCheck");
    check->click();
    ASSERT_TRUE(WaitHeld());
    check->click();  // the worker is inside a read: the click must not wait for it
    // The button stays disabled in its stopping state until the worker ends.
    EXPECT_EQ(check->text(), QString::fromUtf8("正在停止"));
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(page.Scanning());
    // The stop click sends its own ping.
    EXPECT_EQ(m_pings, (std::vector<std::string>{"p_disk1", "p_disk2"}));
    m_script.Release();
    bool finished = false;
    QObject::connect(&page, &TFrmDiskCheck::ScanFinished, [&] { finished = true; });
    ASSERT_TRUE(PumpUntil([&] { return finished; }));
    EXPECT_EQ(check->text(), QString::fromUtf8("开始扫描"));
    EXPECT_TRUE(check->isEnabled());
    // Blocks 0 to 39 plus the held block 40, which completes after Release: 41.
    EXPECT_EQ(page.Scan().Blocks(), 41u);
    ASSERT_EQ(m_reports.size(), 1u) << "a stopped scan reports what it read";
    // All 41 took the default 1 ms, so class 1 holds all of them.
    EXPECT_EQ(m_reports[0][0], 41u);
}

TEST_F(TFrmDiskCheckGui, WithoutTheRightToReadThePageSaysSoAndScansNothing) {
    m_mayRead = false;
    {
        TFrmDiskCheck page(MakeContext());
        EXPECT_FALSE(page.findChild<QPushButton*>("btnCheck")->isEnabled());
        EXPECT_TRUE(Label(page, "lblStatus").contains(QString::fromUtf8("没有读取这块硬盘的权限")));
        Save(page, "diskcheck-no-permission");
    }
    // The page consulted mayRead only and never opened a reader.
    EXPECT_EQ(m_script.opened.load(), 0);

    // The right was there when the page looked, but opening fails: nothing counted, no report.
    m_mayRead = true;
    m_openFails = true;
    TFrmDiskCheck page(MakeContext());
    bool finished = false;
    QObject::connect(&page, &TFrmDiskCheck::ScanFinished, [&] { finished = true; });
    page.findChild<QPushButton*>("btnCheck")->click();
    ASSERT_TRUE(PumpUntil([&] { return finished; }));
    // Opening is tried once and fails.
    EXPECT_EQ(m_script.opened.load(), 1);
    EXPECT_EQ(page.Scan().Blocks(), 0u);
    EXPECT_FALSE(page.LastReport().has_value());
    EXPECT_TRUE(m_reports.empty());
    EXPECT_TRUE(m_advice.empty());
    EXPECT_EQ(Label(page, "lblCount1"), "0");
    EXPECT_TRUE(Label(page, "lblStatus").contains(QString::fromUtf8("没有读取这块硬盘的权限")));
    // Navigation is locked and unlocked even when opening fails.
    EXPECT_EQ(m_locks, (std::vector<bool>{true, false}));
}

TEST_F(TFrmDiskCheckGui, ARealLoopDeviceIsScannedWithTheDevicesOwnReader) {
    test::LoopDevice loop(std::uint64_t{512} * 1024 * 1024, true);
    // Skips when the loop device cannot be set up here.
    if (!loop.Skip().empty()) GTEST_SKIP() << loop.Skip();
    test::WriteFile(loop.MountPoint() / "notes.txt", std::string(1 << 20, 'n'));
    TFrmDiskCheck::Context context;
    context.includeLoopDevices = true;  // the page reads this machine's list and opens /dev itself
    context.scanMapFolder = m_maps.Path();
    context.sendDiskReport = [this](const ClassCounts& counts) { m_reports.push_back(counts); };
    TFrmDiskCheck page(std::move(context));
    page.resize(800, 404);
    page.show();
    auto* disks = page.findChild<QComboBox*>("cbbDisk");
    // 536870912 bytes show as 536 MB; the entry is found by its mount point.
    const int index =
        disks->findText(QString::fromUtf8("  %1  (536 MB)").arg(QString::fromStdString(loop.MountPoint().string())));
    ASSERT_GE(index, 0) << "the loop device's file system is listed";
    disks->setCurrentIndex(index);
    bool finished = false;
    QObject::connect(&page, &TFrmDiskCheck::ScanFinished, [&] { finished = true; });
    page.findChild<QPushButton*>("btnCheck")->click();
    bool savedRunning = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Saves one screenshot mid-scan, the first time the loop sees more than 300 blocks.
            if (!savedRunning && page.Scanning() && page.Scan().Blocks() > 300) {
                Save(page, "diskcheck-loop-scanning");
                savedRunning = true;
            }
            return finished;
        },
        std::chrono::seconds(120)));
    // 536870912 / 262144 = 2048 blocks.
    EXPECT_EQ(page.Scan().Blocks(), 2048u);
    ASSERT_EQ(m_reports.size(), 1u);
    // Counts are indexed by class minus one; the loop device must give no failed blocks.
    EXPECT_EQ(m_reports[0][kFailedClass - 1], 0u);
    Save(page, "diskcheck-loop-finished");
}

}  // namespace
}  // namespace tessel
