#pragma once
// A shared monitor block in a buffer, as the program leaves it after InitSharedBlock: the main
// window set, every sensor field "no value", the thresholds of the default settings.
#include <cstdint>
#include <vector>

#include "core/GlobalDataLayout.h"
#include "monitor/TGlobalData.h"

namespace tessel::companion::test {

/// The thresholds of the default settings: CPU, graphics, disk, board.
inline constexpr std::int32_t kCpuThreshold = 80;
inline constexpr std::int32_t kGraphicsThreshold = 85;
inline constexpr std::int32_t kDiskThreshold = 55;
inline constexpr std::int32_t kBoardThreshold = 75;

class BlockBuffer {
public:
    explicit BlockBuffer(std::int32_t mainWindow = 7) : m_bytes(GlobalDataLayout::kSize), m_view(m_bytes) {
        namespace L = GlobalDataLayout;
        m_view.SetInt(L::kMainWindow, mainWindow);
        for (std::size_t offset = L::kBatteryLevel; offset <= L::kCpuUsage; offset += 4) m_view.SetInt(offset, -1);
        m_view.SetInt(L::kBatteryTemperature, -1);
        const std::int32_t thresholds[] = {kCpuThreshold, kGraphicsThreshold, kDiskThreshold, kBoardThreshold, 0};
        for (std::size_t i = 0; i < 5; ++i) m_view.SetInt(L::kThresholds + 4 * i, thresholds[i]);
    }
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;

    GlobalDataView& View() { return m_view; }
    GlobalDataView* operator->() { return &m_view; }

private:
    std::vector<std::uint8_t> m_bytes;
    GlobalDataView m_view;
};

}  // namespace tessel::companion::test
