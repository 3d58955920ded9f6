#pragma once
// The text both stress windows show over their content: what runs, for how long, and the loads
// and temperatures the program publishes in the shared monitor block, read the way the floating
// monitor reads them.
#include <cstdint>
#include <string>
#include <vector>

#include "MonitorContent.h"
#include "StressOptions.h"

namespace tessel::stress {

struct OverlayLine {
    std::string text;
    bool hot = false;  ///< a temperature above its warning threshold
    bool operator==(const OverlayLine&) const = default;
};

/// "HH:MM:SS" of `seconds` (negative counts as 0); the hours keep counting past 99.
std::string ElapsedText(std::int64_t seconds);

/// The title, "已运行 " and the elapsed time, then one line per load or temperature of `content`
/// ("CPU温度: 81 ℃ (过热)"), or the waiting text while the program publishes nothing; the last line
/// says how to end the test.
std::vector<OverlayLine> StressOverlayLines(StressMode mode, std::int64_t elapsedSeconds,
                                            const companion::MonitorContent& content);

/// The window caption: the title and the elapsed time, so window lists show how long it has run.
std::string StressCaption(StressMode mode, std::int64_t elapsedSeconds);

}  // namespace tessel::stress
