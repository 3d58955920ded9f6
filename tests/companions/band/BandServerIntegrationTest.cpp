#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

#include "companions/monitor/CompanionProcess.h"
#include "support/VirtualDisplay.h"

namespace tessel::companion::test {
namespace {

namespace L = GlobalDataLayout;

constexpr char kBand[] = "Kestrix7";

using BandServerTest = CompanionTest;

TEST_F(BandServerTest, WithoutATrayItEndsWithStatus3AndOneLine) {
    MakeBlock();
    platform::ChildProcess* child = Start(kBand, {}, /*captureErrors=*/true);
    ASSERT_TRUE(child);
    const platform::CapturedOutput output = child->ReadOutput(kPatience);
    const auto status = child->Wait(kPatience);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, platform::ExitStatus::Kind::Exited);
    EXPECT_EQ(status->code, 3);
    EXPECT_NE(output.error.find("Kestrix7: no system tray"), std::string::npos) << output.error;
    // It never took the band's place in the block.
    EXPECT_EQ(Int(L::kBandWindow), 0);
    EXPECT_EQ(Byte(L::kBandShown), 0);
}

bool Installed(const char* program) {
    return ::access((std::string("/usr/bin/") + program).c_str(), X_OK) == 0;
}

// Under a private X server with a tray host the band server shows its icon: it publishes its
// window and the band flag, acts on its menu through the block and clears both when it ends.
TEST_F(BandServerTest, WithATrayItTakesTheBandsPlaceAndActsThroughTheBlock) {
    if (!Installed("Xvfb") || !Installed("trayer")) GTEST_SKIP() << "needs Xvfb and the trayer tray host";
    tessel::test::VirtualDisplay display;
    ASSERT_TRUE(display.Started() && !display.Name().empty()) << "Xvfb did not start";
    auto tray = tessel::test::StartTrayHost(display.Name());
    ASSERT_TRUE(tray) << tray.message;
    m_children.push_back(std::move(tray.child));

    MakeBlock();
    View().SetByte(L::kTaskbarSensorKind, 6);
    // The tray host may not have taken the tray yet: a server that found none ends with 3 and is
    // started again.
    platform::ChildProcess* child = nullptr;
    platform::WindowHandle band = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!band && std::chrono::steady_clock::now() < deadline) {
        child = Start(kBand, "CPU温度|显示 Tessel", false, display.Name());
        ASSERT_TRUE(child);
        PumpUntil([&] {
            band = static_cast<platform::WindowHandle>(Int(L::kBandWindow));
            return (band != 0 && Byte(L::kBandShown) == 1) || child->Wait(0ms).has_value();
        });
        if (band == 0 || Byte(L::kBandShown) != 1) {
            band = 0;
            std::this_thread::sleep_for(200ms);
        }
    }
    ASSERT_NE(band, 0u) << "the band server never showed its icon";
    EXPECT_TRUE(m_directory.IsWindow(band));

    // "CPU温度" stores its kind and tells the program (3); "显示 Tessel" is command 1.
    ASSERT_TRUE(PumpUntil([&] { return m_commands.size() >= 2; }));
    EXPECT_EQ(m_commands, (std::vector<std::uint64_t>{3, 1}));
    EXPECT_EQ(Byte(L::kTaskbarSensorKind), 2);

    // The program's commands to the band are taken without harm.
    ASSERT_TRUE(m_directory.PostMessage(band, kBlockCommandMessage, kBandSensorChangedCommand, 0));
    View().SetText(L::kBalloonTitle, "电池电量不足");
    View().SetText(L::kBalloonText, "请插上交流电源。");
    ASSERT_TRUE(m_directory.PostMessage(band, kBlockCommandMessage, kBandShowBalloonCommand, 0));
    // Around a full-screen screen test the icon steps aside (2) and comes back (1).
    ASSERT_TRUE(m_directory.PostMessage(band, kBlockCommandMessage, kMonitorCloseCommand, 2));
    EXPECT_TRUE(PumpUntil([&] { return Byte(L::kBandShown) == 0; })) << "the icon stayed for the test";
    ASSERT_TRUE(m_directory.PostMessage(band, kBlockCommandMessage, kMonitorCloseCommand, 1));
    EXPECT_TRUE(PumpUntil([&] { return Byte(L::kBandShown) == 1; })) << "the icon did not come back";

    ASSERT_TRUE(child->Signal(SIGTERM));
    const auto status = child->Wait(kPatience);
    ASSERT_TRUE(status) << "SIGTERM did not end the band server";
    EXPECT_TRUE(status->Succeeded()) << "exit " << status->code << " signal " << status->signal;
    EXPECT_EQ(Int(L::kBandWindow), 0);
    EXPECT_EQ(Byte(L::kBandShown), 0);
    EXPECT_FALSE(m_directory.IsWindow(band));
}

}  // namespace
}  // namespace tessel::companion::test
