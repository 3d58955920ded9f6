/*
 * Tests TGlobalData, which writes the shared block that companion processes read. InitSharedBlock
 * fills the fields it owns, and PublishSnapshot writes sensor values and asks companion windows to
 * redraw. The text setters store CP936 cut to each area, and the destructor withdraws the main
 * window and resets the sensors. The mapping tests use the named block under a ScopedRuntimeRoot,
 * including after its file was shrunk, replaced or removed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/TextCodec.h"
#include "monitor/TGlobalData.h"
#include "platform/RuntimeRoot.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

namespace L = GlobalDataLayout;

// A snapshot whose loads are new and whose sensors say nothing yet.
SensorSnapshot LoadsOf(std::int32_t cpuUsage, std::int32_t memoryLoad) {
    SensorSnapshot snapshot;
    snapshot.cpuUsage = cpuUsage;
    snapshot.memoryLoad = memoryLoad;
    return snapshot;
}

struct Posted {
    std::int32_t window;
    std::uint32_t message;
    std::uint64_t wParam;
};

class SharedBlockTest : public ::testing::Test {
protected:
    // Filled with 0xAB, not zero, so bytes a call leaves alone stay recognisable.
    std::vector<std::uint8_t> m_bytes = std::vector<std::uint8_t>(L::kSize, 0xAB);
    std::vector<Posted> m_posted;
    // Records window, message and wParam; the last argument is ignored.
    TGlobalData::Poster m_poster = [this](std::int32_t window, std::uint32_t message, std::uint64_t wParam,
                                          std::int64_t) {
        m_posted.push_back({window, message, wParam});
    };

    // memcpy reads 4 bytes at any offset without alignment; raw offsets pin the layout constants
    // too.
    std::int32_t Int(std::size_t offset) const {
        std::int32_t value;
        std::memcpy(&value, m_bytes.data() + offset, 4);
        return value;
    }
};

TEST_F(SharedBlockTest, InitFillsTheOwnedFieldsAndReleaseWithdrawsTheWindow) {
    {
        TGlobalData block(m_bytes, m_poster);
        // Main window, icon, then five thresholds, which land at 16, 20, 24, 28 and 32.
        block.InitSharedBlock(0x1234, 77, {80, 85, 55, 75, 0});
        EXPECT_EQ(Int(L::kMainWindow), 0x1234);
        EXPECT_EQ(Int(L::kIcon), 77);
        const std::int32_t thresholds[] = {80, 85, 55, 75, 0};
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(Int(16 + 4 * i), thresholds[i]) << i;
        // Sensor fields start at -1, meaning no value.
        for (const std::size_t offset : {36, 40, 44, 48, 52, 56, 60, 64, 199000, 199004, 199008, 199012}) {
            EXPECT_EQ(Int(offset), -1) << offset;
        }
        // Starts 0; SetMinimizedToTray sets it to 1 further down.
        EXPECT_EQ(m_bytes[198996], 0);
        EXPECT_EQ(m_bytes[199027], 1);
        EXPECT_EQ(m_bytes[199028], 1);
        EXPECT_EQ(Int(199032), 1);
        EXPECT_EQ(block.View().Double(L::kEnergySaved), 0.0);
        EXPECT_EQ(block.View().Double(L::kMoneySaved), 0.0);
        // The companion table is zeroed from its first to its last byte, and nothing beyond it.
        EXPECT_EQ(m_bytes[1876], 0);
        // 256 × 769 bytes from 1876 ends at 198739, while 1875 and 198740 keep the fill.
        EXPECT_EQ(m_bytes[1876 + 256 * 769 - 1], 0);
        EXPECT_EQ(m_bytes[1875], 0xAB);
        EXPECT_EQ(m_bytes[198740], 0xAB);

        SensorSnapshot snapshot;
        // Temperatures come from the newest history entry at the front; the board's -1 is kept,
        // and the battery temperature goes to 199008.
        snapshot.history.push_front({.cpuTemperature = 91,
                                     .graphicsTemperature = 60,
                                     .diskTemperature = 41,
                                     .boardTemperature = -1,
                                     .batteryTemperature = 33,
                                     .cpuFan = 1200});
        snapshot.memoryLoad = 47;
        snapshot.cpuUsage = 12;
        block.PublishSnapshot(snapshot, SensorUpdate::Sample);
        EXPECT_EQ(Int(40), 91);
        EXPECT_EQ(Int(44), 60);
        EXPECT_EQ(Int(48), 41);
        EXPECT_EQ(Int(52), -1);
        EXPECT_EQ(Int(199008), 33);
        EXPECT_EQ(Int(60), 47);
        EXPECT_EQ(Int(64), 12);
        // A load update between samples leaves the temperatures as the sample wrote them.
        block.PublishSnapshot(LoadsOf(55, 66), SensorUpdate::Load);
        EXPECT_EQ(Int(40), 91);
        EXPECT_EQ(Int(199008), 33);
        EXPECT_EQ(Int(60), 66);
        EXPECT_EQ(Int(64), 55);
        // The kind goes to byte 68 and the tray flag to byte 198996.
        block.SetTaskbarSensorKind(2);
        block.SetMinimizedToTray(true);
        EXPECT_EQ(m_bytes[68], 2);
        EXPECT_EQ(m_bytes[198996], 1);
    }
    // The destructor released the block: the window is withdrawn, the sensors read "no value".
    EXPECT_EQ(Int(L::kMainWindow), 0);
    for (const std::size_t offset : {36, 40, 44, 48, 52, 56, 60, 64, 199008, 199012}) EXPECT_EQ(Int(offset), -1);
    // The destructor also clears the taskbar sensor kind.
    EXPECT_EQ(m_bytes[68], 0);
}

TEST_F(SharedBlockTest, TextsAreCutToTheirAreaWithATerminatingZero) {
    TGlobalData block(m_bytes, m_poster);
    // 300 characters are cut to 255 plus a zero at 332 + 255.
    block.SetTrayText(std::string(300, 'x'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m_bytes[332]), 255), std::string(255, 'x'));
    EXPECT_EQ(m_bytes[332 + 255], 0);
    EXPECT_EQ(m_bytes[588], 0xAB);  // the next area is untouched

    // Chinese texts are stored as CP936 and read back as they were.
    block.SetBatteryTexts("正在充电", "1小时20分", "3小时");
    EXPECT_EQ(block.View().Text(L::kBatteryPowerState), "正在充电");
    // The stored bytes are the CP936 encoding, and View().Text converts them back.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m_bytes[588])), Utf8ToCp936("正在充电"));
    EXPECT_EQ(block.View().Text(L::kBatteryRemainingTime), "3小时");
}

TEST_F(SharedBlockTest, CompanionWindowsAreToldOnlyWhenTheyAreSet) {
    TGlobalData block(m_bytes, m_poster);
    block.InitSharedBlock(5, 1, {80, 85, 55, 75, 0});
    // With the band and monitor window fields zeroed, no companion window is registered, so
    // nothing is posted, though the balloon texts are still stored.
    std::memset(&m_bytes[L::kBandWindow], 0, 4);
    std::memset(&m_bytes[L::kMonitorWindow], 0, 4);
    block.PublishSnapshot(LoadsOf(10, 20), SensorUpdate::Load);
    block.NotifyBandSensorChanged();
    block.ShowBalloonOnBand(3, "标题", "内容");
    EXPECT_TRUE(m_posted.empty());
    EXPECT_EQ(block.View().Text(L::kBalloonTitle), "标题");

    const std::int32_t band = 0x111, monitor = 0x222;
    std::memcpy(&m_bytes[L::kBandWindow], &band, 4);
    std::memcpy(&m_bytes[L::kMonitorWindow], &monitor, 4);
    block.PublishSnapshot(LoadsOf(10, 20), SensorUpdate::Load);
    block.NotifyBandSensorChanged();
    block.ShowBalloonOnBand(3, "标题", "内容");
    // One redraw to the monitor for the Load publish, and two commands to the band.
    ASSERT_EQ(m_posted.size(), 3u);
    // A writer with more to write asks for the redraw itself.
    block.PublishSnapshot(LoadsOf(10, 20), SensorUpdate::Load, false);
    EXPECT_EQ(m_posted.size(), 3u);
    EXPECT_EQ(m_posted[0].window, monitor);
    EXPECT_EQ(m_posted[0].message, kMonitorRefreshMessage);
    EXPECT_EQ(m_posted[1].window, band);
    EXPECT_EQ(m_posted[1].wParam, kBandSensorChangedCommand);
    EXPECT_EQ(m_posted[2].wParam, kBandShowBalloonCommand);
}

TEST_F(SharedBlockTest, SensorKindsFromAnotherProcessAreCheckedAgainstTheTable) {
    TGlobalData block(m_bytes, m_poster);
    struct Case {
        std::uint8_t stored;
        int kind;
        std::string_view name;
    };
    // Bytes 1 to 8 pass through; 9 and 255 fall outside the table and read as kind 0 with an empty
    // name.
    const Case cases[] = {{0, 0, ""},         {1, 1, "电池容量"}, {7, 7, "处理器(CPU)使用率"},
                          {8, 8, "电池温度"}, {9, 0, ""},         {255, 0, ""}};
    for (const auto& c : cases) {
        m_bytes[L::kTaskbarSensorKind] = c.stored;
        EXPECT_EQ(block.TaskbarSensorKind(), c.kind) << int(c.stored);
        EXPECT_EQ(TaskbarSensorName(block.TaskbarSensorKind()), c.name);
    }
}

TEST(SharedBlockMapping, OpensABlockACompanionMadeAndOverwritesOnlyItsOwnFields) {
    test::ScopedRuntimeRoot root;
    // A companion (here: a mapping made first) already published its band window.
    auto [companion, made] = platform::FileMapping::Create(L::kName, L::kSize);
    ASSERT_TRUE(companion);
    ASSERT_EQ(made, platform::FileMapping::Result::Created);
    const std::int32_t band = 0x4242;
    std::memcpy(companion->View().data() + L::kBandWindow, &band, 4);

    // The block opens the existing mapping; Init writes the main window and leaves the companion's
    // band window in place.
    auto block = TGlobalData::MapSharedBlock({});
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->OpenedExisting());
    block->InitSharedBlock(0x777, 1, {80, 85, 55, 75, 0});
    std::int32_t seen = 0;
    std::memcpy(&seen, companion->View().data() + L::kMainWindow, 4);
    EXPECT_EQ(seen, 0x777);
    EXPECT_EQ(block->BandWindow(), band);

    // Destruction writes 0 to the main window and -1 to the CPU temperature in the shared mapping
    // itself, seen through the companion's view.
    block.reset();  // the program exits
    std::memcpy(&seen, companion->View().data() + L::kMainWindow, 4);
    EXPECT_EQ(seen, 0);
    std::memcpy(&seen, companion->View().data() + L::kCpuTemperature, 4);
    EXPECT_EQ(seen, -1);
}

TEST(SharedBlockMapping, CreatesTheBlockWhenNoCompanionRuns) {
    test::ScopedRuntimeRoot root;
    auto block = TGlobalData::MapSharedBlock({});
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->OpenedExisting());
    EXPECT_EQ(block->View().Bytes().size(), L::kSize);
    // A second mapping opened by name sees the same bytes, so the ready flag set through the block
    // shows there.
    auto reader = platform::FileMapping::Open(L::kName, L::kSize);
    ASSERT_TRUE(reader);
    block->InitSharedBlock(9, 1, {1, 2, 3, 4, 0});
    block->SetDataReady();
    EXPECT_EQ(reader->View()[L::kDataReady], 1);
}

// Another process of the user may shrink, replace or remove the block's file while the program
// writes to it; touching the old view past the file's end would end the program with SIGBUS.
TEST(SharedBlockMapping, SurvivesABlockThatAnotherProcessShrinksReplacesOrRemoves) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> attack;
    };
    const Case cases[] = {
        {"shrunk to nothing", [](const std::filesystem::path& path) { std::filesystem::resize_file(path, 0); }},
        {"shrunk to a page", [](const std::filesystem::path& path) { std::filesystem::resize_file(path, 4096); }},
        {"replaced by a small file",
         [](const std::filesystem::path& path) {
             std::filesystem::remove(path);
             test::WriteFile(path, "short");
         }},
        {"removed", [](const std::filesystem::path& path) { std::filesystem::remove(path); }},
    };
    for (const Case& attack : cases) {
        SCOPED_TRACE(attack.name);
        test::ScopedRuntimeRoot root;
        // The file that backs the named block under the test root.
        const auto path = platform::RuntimeObjectPath("shm", L::kName);
        ASSERT_TRUE(path);
        auto block = TGlobalData::MapSharedBlock({});
        ASSERT_TRUE(block);
        block->InitSharedBlock(0x777, 1, {80, 85, 55, 75, 0});

        // Every write below must still return normally after the file changed, and BandWindow
        // reads 0 instead of a value from the old file.
        attack.attack(*path);
        block->PublishSnapshot(LoadsOf(33, 44), SensorUpdate::Load);
        block->SetTrayText("CPU温度 50℃");
        block->SetDataReady();
        EXPECT_EQ(block->BandWindow(), 0);

        // The block is whole again under its name, with the owner's fields and the new values.
        ASSERT_EQ(std::filesystem::file_size(*path), L::kSize);
        auto reader = platform::FileMapping::Open(L::kName, L::kSize);
        ASSERT_TRUE(reader);
        GlobalDataView fields(reader->View());
        EXPECT_EQ(fields.Int(L::kMainWindow), 0x777);
        // kThresholds reads the first threshold, the CPU's 80, so the owner's fields were written
        // again into the new file.
        EXPECT_EQ(fields.Int(L::kThresholds), 80);
        EXPECT_EQ(fields.Int(L::kCpuUsage), 33);
        EXPECT_EQ(fields.Int(L::kMemoryLoad), 44);
        EXPECT_EQ(fields.Text(L::kTrayText), "CPU温度 50℃");
        EXPECT_EQ(fields.Byte(L::kDataReady), 1);
    }
}

}  // namespace
}  // namespace tessel
