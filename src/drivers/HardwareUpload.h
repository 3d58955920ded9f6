#pragma once
// The hardware report upload: the machine's PCI, USB, HD-audio and monitor devices as a JSON
// array, enciphered with Blowfish and posted to the statistics service. Nothing is shown; every
// failure is silent.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/DeviceEnumerator.h"
#include "drivers/THardwareData.h"

namespace tessel::drivers {

inline constexpr std::string_view kHardwareReportPath = "/hwstats.php";

/// The graphics device OpenCL names; empty when there is none.
struct OpenClGraphics {
    std::string name;
    std::string memoryBytes;  // decimal
};

/// "PCI\VEN_10DE&DEV_0DE1&SUBSYS_35431458" for "PCI\VEN_10DE&DEV_0DE1&SUBSYS_35431458&REV_A1",
/// "USB\VID_046D&PID_C52B" for a USB id, a monitor id unchanged, "" for anything else.
std::string NormalizeReportId(std::string_view hardwareId);
/// Group 1 of the first match of `pattern` (Perl syntax, case-insensitive); "" when none.
std::string FirstCapture(std::string_view text, std::string_view pattern);

/// Whether a device belongs in the report (PCI, USB, HD-audio, monitor).
bool IsReportable(const THardwareData& device);

/// The JSON array text: one object per reportable device, keys in their fixed order, values
/// JSON-escaped. The graphics fields are filled only when exactly one display device is listed.
std::string BuildHardwareReport(const std::vector<THardwareData>& devices, const OpenClGraphics& graphics);

/// The POST body: Blowfish-CBC with `key` and the report vector over the zero-padded text, in Base64.
std::optional<std::string> EncipherHardwareReport(std::string_view report, std::string_view key);

/// POSTs a body to a URL; false on any failure.
using ReportPoster = std::function<bool(const std::string& url, const std::string& body)>;

/// One upload: enumerates afresh, builds, enciphers and posts. False when anything failed.
bool UploadHardwareInfo(DeviceEnumerator& enumerator, const OpenClGraphics& graphics, std::string_view key,
                        std::string_view statisticsBase, const ReportPoster& post);

}  // namespace tessel::drivers
