/*
 * Builds the text the stress windows draw. It shows a title for the mode, the elapsed time, either
 * the monitor's lines or its waiting text, and a closing hint. It also builds a caption made of
 * the title and the time.
 */
#include "StressOverlay.h"

#include <cstdio>

namespace tessel::stress {
namespace {

std::string Title(StressMode mode) {
    return mode == StressMode::Graphics ? "温度压力测试 - 显卡" : "温度压力测试 - CPU";
}

}  // namespace

// Negative input is clamped to 0, and hours are not wrapped: 3725 gives "01:02:05" and 360000
// gives "100:00:00". Thirty-two bytes hold any int64 hour count.
std::string ElapsedText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    (void)std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                        static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::vector<OverlayLine> StressOverlayLines(StressMode mode, std::int64_t elapsedSeconds,
                                            const companion::MonitorContent& content) {
    std::vector<OverlayLine> lines;
    // The title, time, waiting and hint lines are never marked hot; only monitor lines pass their
    // own flag through.
    lines.push_back({Title(mode), false});
    lines.push_back({"已运行 " + ElapsedText(elapsedSeconds), false});
    if (content.waiting) {
        lines.push_back({std::string(companion::kMonitorWaitingText), false});
    } else {
        for (const companion::MonitorLine& line : content.lines) {
            lines.push_back({line.label + ": " + line.value + (line.hot ? " (过热)" : ""), line.hot});
        }
    }
    lines.push_back({"按 Esc 键结束测试", false});
    return lines;
}

std::string StressCaption(StressMode mode, std::int64_t elapsedSeconds) {
    return Title(mode) + " " + ElapsedText(elapsedSeconds);
}

}  // namespace tessel::stress
