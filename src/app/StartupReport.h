#pragma once
// The hardware report the program prints when it runs without a display (or with --report):
// what the platform layer can tell by itself, until the hardware service answers with the full
// detection.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessel {

struct ReportVolume {
    std::string mountPoint;
    std::string device;
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
};

/// Facts gathered by the caller from the platform layer; absent ones are left out of the report.
struct StartupFacts {
    std::string fileVersion;
    std::string timestamp;  // "yyyy-MM-dd HH:mm:ss"
    std::string programFolder;
    std::optional<std::uint64_t> memoryTotalBytes;
    std::optional<std::uint64_t> memoryAvailableBytes;
    std::optional<int> memoryLoadPercent;
    std::vector<ReportVolume> volumes;
    std::string powerSource;            // "交流电源", "电池", or empty when unknown
    std::optional<int> batteryPercent;  // only when a battery is present
    std::optional<int> screenWidth;
    std::optional<int> screenHeight;
    bool serviceInstalled = false;  // "KestrixService.exe" is in the program folder
};

/// "16 GB", "512 MB", "1.5 TB": sizes as the report shows them (binary units, "." decimals).
std::string FormatByteSize(std::uint64_t bytes);

/// The report's lines in UTF-8, blank lines folded.
std::vector<std::string> BuildStartupReport(const StartupFacts& facts);

}  // namespace tessel
