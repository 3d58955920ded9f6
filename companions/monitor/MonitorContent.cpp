/*
 * Builds the floating monitor's lines from the block and flattens them into a window caption. The
 * processor and memory loads always come first, shown as "--" when out of range; then each part in
 * kParts follows in table order, but only when its temperature is positive. Without a block or a
 * positive main window, content stays waiting with no lines.
 */
#include "MonitorContent.h"

#include "core/GlobalDataLayout.h"
#include "core/TextHelpers.h"
#include "monitor/TaskbarSensor.h"

namespace tessel::companion {

namespace L = GlobalDataLayout;

namespace {

struct Part {
    std::string_view name;
    std::size_t field;
    // Index i reads the int32 at kThresholds + 4 * i.
    int threshold;  // index into the thresholds; −1: none
};

constexpr Part kParts[] = {
    {kSensorCpuTemperature, L::kCpuTemperature, 0},          {kSensorGraphicsTemperature, L::kGraphicsTemperature, 1},
    {kSensorDiskTemperature, L::kDiskTemperature, 2},        {kSensorBoardTemperature, L::kBoardTemperature, 3},
    {kSensorBatteryTemperature, L::kBatteryTemperature, -1},
};

MonitorLine LoadLine(std::string_view label, std::int32_t value) {
    // For example, -1 or 101 gives "--" with no bar (-1), while 37 gives "37%" with a bar of 37.
    if (value < 0 || value > 100) return {std::string(label), "--", -1, false};
    return {std::string(label), std::to_string(value) + "%", value, false};
}

}  // namespace

MonitorContent MonitorContentOf(const GlobalDataView* block) {
    MonitorContent content;
    if (!block || block->Int(L::kMainWindow) <= 0) return content;
    content.waiting = false;
    content.lines.push_back(LoadLine("CPU", block->Int(L::kCpuUsage)));
    content.lines.push_back(LoadLine("内存", block->Int(L::kMemoryLoad)));
    for (const Part& part : kParts) {
        const std::int32_t value = block->Int(part.field);
        if (value <= 0) continue;
        bool hot = false;
        if (part.threshold >= 0) {
            // For example, the disk (index 2) reads kThresholds + 8. A value of 55 against a
            // threshold of 50 is hot, and a threshold of 0 never is.
            const std::int32_t threshold = block->Int(L::kThresholds + 4 * static_cast<std::size_t>(part.threshold));
            hot = threshold > 0 && value > threshold;
        }
        content.lines.push_back({std::string(part.name), FormatTemperature(value, true), -1, hot});
    }
    return content;
}

std::string MonitorCaptionOf(const MonitorContent& content) {
    std::string caption = "KestrixMon";
    if (content.waiting) return caption;
    // The first line follows ": " and the later ones " | ", e.g. "KestrixMon: CPU 12% | 内存 40%".
    const char* separator = ": ";
    for (const MonitorLine& line : content.lines) {
        caption += separator;
        caption += line.label + " " + line.value;
        if (line.hot) caption += " (过热)";
        separator = " | ";
    }
    return caption;
}

}  // namespace tessel::companion
