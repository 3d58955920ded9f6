#pragma once
// The hardware report without a window ("Tessel --report", or no display): the service runs a
// detection (started when none runs), every category is rendered as text, and the lines are
// returned. It takes no single-instance lock, so it works beside a running program.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hardware/CategoryRenderers.h"

namespace tessel {

struct HardwareReportResult {
    /// The report's lines; empty when the detection failed.
    std::vector<std::string> lines;
    /// Why there is no report ("无法启动硬件检测服务…" and the like).
    std::string failure;
};

/// Runs a detection and renders the detailed report. `timeout` bounds the whole wait.
HardwareReportResult RunHardwareReport(const std::filesystem::path& programFolder, const ReportHeaderFacts& facts,
                                       std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace tessel
