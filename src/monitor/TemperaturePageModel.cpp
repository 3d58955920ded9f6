/*
 * Turns the record store's values into everything the temperature page shows beside the chart:
 * which sensor panels stand, each panel's reading and status label, the sentence under the chart,
 * and the two load gauges with their layout. ValueIndexOf maps a panel onto its slot in the values
 * array, with board and battery reading the same fourth slot, and PanelFitsMode lets only one of
 * those two stand in a given mode. InitialPanels decides the panels once at creation;
 * RefreshedPanels can only add panels afterwards, so a panel once shown stays. Every function here
 * is pure and keeps no state between calls.
 */
#include "monitor/TemperaturePageModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessel {
namespace {

// Share of the picture's height given to the band of gauge rows; it sets both the row height
// (share × height ÷ 38) and where the text band begins.
constexpr double kGaugeBandShare = 0.8181818;

// Board and battery both read the shared fourth slot. The return after the switch is reached only
// for a value outside the enum, and it falls back to the CPU temperature.
std::size_t ValueIndexOf(SensorPanel panel) {
    switch (panel) {
        case SensorPanel::Cpu:
            return SensorIndex::CpuTemperature;
        case SensorPanel::Graphics:
            return SensorIndex::GraphicsTemperature;
        case SensorPanel::Disk:
            return SensorIndex::DiskTemperature;
        case SensorPanel::Board:
        case SensorPanel::Battery:
            return SensorIndex::BoardOrBattery;
        case SensorPanel::Fan:
            return SensorIndex::CpuFan;
    }
    return SensorIndex::CpuTemperature;
}

// Board and battery take turns on the fourth value.
bool PanelFitsMode(SensorPanel panel, BoardOrBatteryMode mode) {
    // Any mode other than Battery counts as board mode here.
    if (panel == SensorPanel::Board) return mode != BoardOrBatteryMode::Battery;
    if (panel == SensorPanel::Battery) return mode == BoardOrBatteryMode::Battery;
    return true;
}

// The idle share (100 − percent) over the divisor, rounded to nearest, plus one. With the CPU
// divisor, 60 % gives 40 ÷ 5.263 = 7.6, which rounds to 8, so 9 of 20 rows are grey; 0 % gives 19
// + 1 = 20, all grey; 100 % gives 0 + 1 = 1, so the top row is always grey.
int GreyRows(std::int32_t percent, double divisor) {
    return static_cast<int>(std::lround((100 - percent) / divisor)) + 1;
}

}  // namespace

PanelVisibility InitialPanels(const std::array<std::int32_t, SensorIndex::Count>& values, BoardOrBatteryMode mode) {
    PanelVisibility panels{};
    for (std::size_t i = 0; i < kSensorPanelCount; ++i) {
        const auto panel = static_cast<SensorPanel>(i);
        // At creation only -1 counts as absent, and a panel that does not fit the mode never
        // stands, whatever its value.
        panels[i] = PanelFitsMode(panel, mode) && values[ValueIndexOf(panel)] != -1;
    }
    return panels;
}

PanelVisibility RefreshedPanels(const PanelVisibility& shown,
                                const std::array<std::int32_t, SensorIndex::Count>& values, BoardOrBatteryMode mode) {
    PanelVisibility panels = shown;
    for (std::size_t i = 0; i < kSensorPanelCount; ++i) {
        const auto panel = static_cast<SensorPanel>(i);
        // Shown panels are kept untouched even after a mode change; only hidden panels that fit
        // the current mode are looked at again.
        if (panels[i] || !PanelFitsMode(panel, mode)) continue;
        // A disk without a sensor reports 0, not -1.
        const std::int32_t absent = panel == SensorPanel::Disk ? 0 : -1;
        panels[i] = values[ValueIndexOf(panel)] != absent;
    }
    return panels;
}

bool AnyPanel(const PanelVisibility& panels) {
    return std::ranges::any_of(panels, [](bool shown) { return shown; });
}

TemperatureStatus BuildTemperatureStatus(const std::array<std::int32_t, SensorIndex::Count>& values,
                                         BoardOrBatteryMode mode, const StatusThresholds& thresholds) {
    TemperatureStatus status;
    bool anyTemperature = false;
    // First pass, in panel order: it fills each panel's value text and label. The fan always reads
    // "正常" with its speed. A temperature of 0 or less reads "无传感器" with an empty label.
    for (std::size_t i = 0; i < kSensorPanelCount; ++i) {
        const auto panel = static_cast<SensorPanel>(i);
        const std::int32_t value = values[ValueIndexOf(panel)];
        if (panel == SensorPanel::Fan) {
            status.values[i] = std::to_string(value) + " 转/分";
            status.labels[i] = {"正常", kStatusNormalColour};
        } else if (value <= 0) {
            status.values[i] = "无传感器";
            status.labels[i] = {"", kStatusNormalColour};
        } else {
            status.values[i] = std::to_string(value) + " ℃";
            status.labels[i] = {"正常", kStatusNormalColour};
            // Only panels fitting the mode count as a temperature sensor, so in battery mode a
            // positive fourth value counts through the battery panel and not through the board
            // panel.
            if (PanelFitsMode(panel, mode)) anyTemperature = true;
        }
    }
    std::string abnormalName;
    // Second pass: threshold i is compared with values[i], marks labels[i] and names WarningSensor
    // i. The value, panel and warning-sensor orders must therefore agree by position for every
    // threshold.
    for (std::size_t i = 0; i < thresholds.size(); ++i) {
        const std::int32_t threshold = thresholds[i];
        // Strictly above: with a threshold of 80, a value of 80 stays normal and 81 is abnormal.
        // An absent value (0 or -1) can never pass a threshold of 1 or more.
        if (threshold < 1 || threshold >= values[i]) continue;
        // In battery mode the fourth value is the battery's, and the battery has no warning.
        if (i == SensorIndex::BoardOrBattery && mode == BoardOrBatteryMode::Battery) continue;
        status.labels[i] = {"异常", kStatusAbnormalColour};
        ++status.abnormalCount;
        // Keeps the caption of the last abnormal sensor; it is used only when exactly one sensor
        // is abnormal.
        abnormalName = DescriptorOf(static_cast<WarningSensor>(i)).caption;
    }
    // This check comes before the count. Without a temperature sensor the picture stays empty and
    // the sentence never claims that all is well.
    if (!anyTemperature) {
        status.sentence = "未检测到温度传感器，无法判断散热情况";
        status.sentenceColour = kStatusUnknownColour;
        return status;
    }
    if (status.abnormalCount == 0) {
        status.picture = "TEMPERATURE_STATUS_NORMAL";
        status.sentence = "目前各硬件温度均正常，散热情况良好";
        status.sentenceColour = kStatusNormalColour;
        return status;
    }
    status.picture = "TEMPERATURE_STATUS_ABNORMAL";
    status.sentenceColour = kStatusAbnormalColour;
    // One abnormal sensor is named in the sentence; two or more get the general sentence.
    status.sentence = status.abnormalCount == 1 ? abnormalName + "过高，请检查散热器或风扇是否正常！"
                                                : "发现多个硬件温度过高，请检查散热器或风扇是否正常！";
    return status;
}

LoadGauge CpuLoadGauge(std::int32_t usagePercent) {
    // 20 rows. The divisor makes 0 % yield 19 + 1 = 20 grey rows, so an idle CPU shows all rows
    // grey.
    return {kCpuGaugeRows, GreyRows(usagePercent, 5.2631578947), std::to_string(usagePercent) + "%"};
}

LoadGauge MemoryLoadGauge(std::int32_t loadPercent, std::uint64_t totalMegabytes) {
    // 19 rows. Here 0 % yields 18 + 1 = 19 grey rows, again every row.
    return {kMemoryGaugeRows, GreyRows(loadPercent, 5.5555555555), UsedMemoryText(loadPercent, totalMegabytes)};
}

std::string UsedMemoryText(std::int32_t loadPercent, std::uint64_t totalMegabytes) {
    // Multiplies in 64 bits before dividing, and the division truncates. For example, 16384 MB at
    // 37 % gives 606208 ÷ 100 = 6062 MB.
    const std::int64_t used =
        static_cast<std::int64_t>(totalMegabytes) * static_cast<std::int64_t>(loadPercent) / std::int64_t{100};
    if (used < 1024) return std::to_string(used) + " MB";
    char text[32];
    // 6062 ÷ 1024 = 5.92 prints as " 5.9", padded to four characters, giving " 5.9 GB". If
    // snprintf fails, the text is empty.
    if (std::snprintf(text, sizeof text, "%*.*f", 4, 1, static_cast<double>(used) / 1024.0) < 0) return {};
    return std::string(text) + " GB";
}

GaugeLayout LayOutGauge(int rowCount, int pictureWidth, int pictureHeight) {
    GaugeLayout layout;
    // Capped at 20 because rows holds only 20 entries; the memory gauge's 19 rows fit within that.
    layout.rowCount = std::min(rowCount, kCpuGaugeRows);
    const double cell = pictureWidth / 4.0;
    const double rowHeight = pictureHeight * kGaugeBandShare / 38.0;
    for (int i = 0; i < layout.rowCount; ++i) {
        // Each row is two cells wide, starting one cell in. For a 40 × 110 picture: the cell is 10
        // and the row height is 90 ÷ 38 = 2.37. The first row's top is 9.47, each later row sits
        // 3.37 lower, and row 19's top is about 73.5, well above the text band.
        layout.rows[static_cast<std::size_t>(i)] = {cell, rowHeight * 4 + i * (rowHeight + 1), cell * 2, rowHeight};
    }
    const double textTop = pictureHeight * kGaugeBandShare;
    // The text band runs from the band's top to two pixels above the bottom; for a height of 110
    // that is 90 down to 108, so 18 high.
    layout.text = {0, textTop, static_cast<double>(pictureWidth), pictureHeight - 2 - textTop};
    return layout;
}

}  // namespace tessel
