#pragma once
// What the floating monitor shows for a view of the shared monitor block: the processor and
// memory loads with their bars, then a line for every part whose temperature is measured, marked
// hot above its warning threshold.
#include <string>
#include <string_view>
#include <vector>

#include "monitor/TGlobalData.h"

namespace tessel::companion {

/// Shown while the program has no block, or has withdrawn its main window from it.
inline constexpr std::string_view kMonitorWaitingText = "Tessel 未运行，正在等待...";

struct MonitorLine {
    std::string label;  ///< "CPU", "内存", or the part's sensor name ("CPU温度", …)
    std::string value;  ///< "23%", "52 ℃"; "--" for a load the block does not hold
    int percent = -1;   ///< a load's bar (0–100); −1 for a temperature or a missing load
    bool hot = false;   ///< a temperature above its threshold
    bool operator==(const MonitorLine&) const = default;
};

struct MonitorContent {
    bool waiting = true;  ///< no program: only kMonitorWaitingText is shown
    std::vector<MonitorLine> lines;
    bool operator==(const MonitorContent&) const = default;
};

/// The content for `block` (null: there is none). A load counts when it is 0–100; a temperature
/// when it is above 0. The processor, graphics, disk and board temperatures are hot above their
/// thresholds (block offset 16, in that order; a threshold of 0 or less warns of nothing); the
/// battery temperature has no threshold.
MonitorContent MonitorContentOf(const GlobalDataView* block);

/// The window's caption for `content`, so window lists and other programs can read what it shows:
/// "KestrixMon" while waiting, else "KestrixMon: " and the lines as "label value", a hot one
/// marked "(过热)", joined by " | ".
std::string MonitorCaptionOf(const MonitorContent& content);

}  // namespace tessel::companion
