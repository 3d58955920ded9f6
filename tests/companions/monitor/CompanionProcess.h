#pragma once
// The companion programs run as the program starts them, for the integration tests: a private
// runtime root, the shared monitor block made as the program makes it, and a window standing for
// the main window that records the commands it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/GlobalDataLayout.h"
#include "monitor/TGlobalData.h"
#include "platform/FileMapping.h"
#include "platform/MessageLoop.h"
#include "platform/Process.h"
#include "platform/WindowDirectory.h"
#include "support/TestSupport.h"

namespace tessel::companion::test {

using namespace std::chrono_literals;

/// Sanitized builds start slowly; every wait is bounded by this.
inline constexpr auto kPatience = 30s;

class CompanionTest : public ::testing::Test {
protected:
    CompanionTest() : m_directory(m_loop) {}
    ~CompanionTest() override {
        for (auto& child : m_children) {
            if (child->Signal(SIGKILL)) child->Wait(kPatience);
        }
    }

    /// Makes the block as the program does and publishes the stand-in main window in it.
    void MakeBlock() {
        namespace L = GlobalDataLayout;
        auto [mapping, result] = platform::FileMapping::Create(L::kName, L::kSize);
        ASSERT_TRUE(mapping) << "cannot make the block";
        m_mapping = std::move(mapping);
        m_view = std::make_unique<GlobalDataView>(m_mapping->View().first(L::kSize));
        m_main = m_directory.CreateWindow("TFormMain", "Tessel", [this](platform::WindowMessage& message) {
            if (message.message == kBlockCommandMessage) m_commands.push_back(message.wParam);
            return std::int64_t{0};
        });
        ASSERT_NE(m_main, 0u);
        View().SetInt(L::kMainWindow, static_cast<std::int32_t>(m_main));
        for (std::size_t offset = L::kBatteryLevel; offset <= L::kCpuUsage; offset += 4) View().SetInt(offset, -1);
        View().SetInt(L::kBatteryTemperature, -1);
        const std::int32_t thresholds[] = {80, 85, 55, 75, 0};
        for (std::size_t i = 0; i < 5; ++i) View().SetInt(L::kThresholds + 4 * i, thresholds[i]);
        View().SetInt(L::kCpuTemperature, 81);
        View().SetInt(L::kCpuUsage, 23);
        View().SetInt(L::kMemoryLoad, 45);
        View().SetByte(L::kTaskbarSensorKind, 2);
    }

    /// Starts a companion of the program folder offscreen; `choices` go to TESSEL_COMPANION_CHOOSE.
    /// With `captureErrors` its stderr is kept for ReadOutput, else it shows in the test's log.
    platform::ChildProcess* Start(const std::string& name, const std::string& choices = {}, bool captureErrors = false,
                                  const std::string& display = {}) {
        platform::SpawnOptions options;
        options.environment.push_back({"QT_QPA_PLATFORM", display.empty() ? "offscreen" : "xcb"});
        options.environment.push_back(
            {"TESSEL_COMPANION_CHOOSE", choices.empty() ? std::nullopt : std::optional<std::string>(choices)});
        if (!display.empty()) {
            options.environment.push_back({"DISPLAY", display});
            options.environment.push_back(
                {"LSAN_OPTIONS", "suppressions=" TESSEL_SOURCE_DIR "/tests/companions/band/system-leaks.supp"});
        }
        if (captureErrors) options.error = platform::OutputMode::Capture;
        auto started = platform::Spawn({(std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / name).string()}, options);
        if (!started) {
            ADD_FAILURE() << started.message;
            return nullptr;
        }
        m_children.push_back(std::move(started.child));
        return m_children.back().get();
    }

    /// Pumps this process's messages until `done` answers true; false when the patience ran out.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            m_loop.PumpFor(20ms);
            if (done()) return true;
        }
        return false;
    }

    GlobalDataView& View() { return *m_view; }
    std::int32_t Int(std::size_t offset) const { return m_view->Int(offset); }
    std::uint8_t Byte(std::size_t offset) const { return m_view->Byte(offset); }

    tessel::test::ScopedRuntimeRoot m_root;
    platform::MessageLoop m_loop;
    platform::WindowDirectory m_directory;
    std::unique_ptr<platform::FileMapping> m_mapping;
    std::unique_ptr<GlobalDataView> m_view;
    platform::WindowHandle m_main = 0;
    std::vector<std::uint64_t> m_commands;
    std::vector<std::unique_ptr<platform::ChildProcess>> m_children;
};

}  // namespace tessel::companion::test
