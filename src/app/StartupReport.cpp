/*
 * Turns StartupFacts into report lines: a heading with the version, time and folder, then the
 * overview, memory, volume and power sections, each only when it has facts to show. Sizes go
 * through FormatByteSize, and FoldBlankLines folds the blank lines at the end.
 */
#include "app/StartupReport.h"

#include <cstdio>

#include "hardware/ReportText.h"

namespace tessel {

std::string FormatByteSize(std::uint64_t bytes) {
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Divides by 1024 until the value is below 1024 or the last unit is reached. For example,
    // 1610612736 bytes becomes 1572864 KB, then 1536 MB, then 1.5 GB.
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    // Whole numbers stay whole ("16 GB"); others keep one decimal ("1.5 TB"). snprintf with "%.1f"
    // follows the C locale, which the program never changes, so the separator is always ".".
    if (unit == 0 || value >= 100.0 || value == static_cast<double>(static_cast<std::uint64_t>(value))) {
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    }
    return text;
}

std::vector<std::string> BuildStartupReport(const StartupFacts& facts) {
    std::vector<std::string> lines;
    lines.emplace_back("Tessel");
    lines.emplace_back("");
    lines.push_back(ReportRow("软件:", "Tessel " + facts.fileVersion));
    lines.push_back(ReportRow("时间:", facts.timestamp));
    lines.push_back(ReportRow("程序目录:", facts.programFolder));
    lines.emplace_back("");

    lines.push_back(ReportHeader("概览"));
    lines.emplace_back("");
    if (!facts.serviceInstalled) {
        lines.push_back(ReportRow("硬件检测:", "不可用：程序目录中没有硬件检测服务 KestrixService.exe"));
    }
    // The resolution appears only when both width and height are known.
    if (facts.screenWidth && facts.screenHeight) {
        lines.push_back(
            ReportRow("屏幕分辨率:", std::to_string(*facts.screenWidth) + " x " + std::to_string(*facts.screenHeight)));
    }
    lines.emplace_back(" ");

    if (facts.memoryTotalBytes) {
        lines.push_back(ReportHeader("内存"));
        lines.emplace_back("");
        lines.push_back(ReportRow("物理内存:", FormatByteSize(*facts.memoryTotalBytes)));
        if (facts.memoryAvailableBytes)
            lines.push_back(ReportRow("可用内存:", FormatByteSize(*facts.memoryAvailableBytes)));
        // Only the absence of the value is tested, so a load of 0 is still shown as "0%".
        if (facts.memoryLoadPercent) {
            lines.push_back(ReportRow("内存使用率:", std::to_string(*facts.memoryLoadPercent) + "%"));
        }
        lines.emplace_back(" ");
    }

    if (!facts.volumes.empty()) {
        lines.push_back(ReportHeader("硬盘分区"));
        for (const auto& volume : facts.volumes) {
            lines.emplace_back("");
            lines.push_back(ReportRow("分区:", volume.mountPoint));
            lines.push_back(ReportRow("设备:", volume.device));
            lines.push_back(ReportRow("容量:", FormatByteSize(volume.totalBytes)));
            lines.push_back(ReportRow("可用空间:", FormatByteSize(volume.freeBytes)));
        }
        lines.emplace_back(" ");
    }

    // The power section appears when either the source or the battery level is known.
    if (!facts.powerSource.empty() || facts.batteryPercent) {
        lines.push_back(ReportHeader("电源"));
        lines.emplace_back("");
        if (!facts.powerSource.empty()) lines.push_back(ReportRow("供电方式:", facts.powerSource));
        if (facts.batteryPercent) lines.push_back(ReportRow("电池电量:", std::to_string(*facts.batteryPercent) + "%"));
        lines.emplace_back(" ");
    }
    return FoldBlankLines(lines);
}

}  // namespace tessel
