/*
 * Builds, enciphers and posts the hardware report. Captures is the single regex helper; it is
 * built on PCRE2 and compiles each pattern case-insensitively on every call. FirstCapture,
 * NormalizeReportId and BuildHardwareReport use it to pull vendor, product and subsystem digits
 * out of hardware ids. BuildHardwareReport writes the JSON by hand through JsonEscape, and
 * EncipherHardwareReport wraps ReportEncrypt in Base64. UploadHardwareInfo runs the whole chain on
 * a fresh enumeration and returns false at the first step that fails.
 */
#include "drivers/HardwareUpload.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <memory>

#include "base/Base64.h"
#include "base/ReportCipher.h"
#include "drivers/DeviceTypes.h"
#include "drivers/TDrivers.h"
#include "net/WebServiceAddress.h"

namespace tessel::drivers {
namespace {

using Code = std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>;
using MatchData = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;

// The groups of the first match; empty when nothing matches.
std::vector<std::string> Captures(std::string_view text, std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The pattern is compiled anew on every call. A pattern that fails to compile yields no
    // groups, which looks the same as no match.
    const Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_CASELESS, &error,
                                  &offset, nullptr),
                    &pcre2_code_free);
    if (!code) return {};
    // Match data created from the pattern has room for one offset pair for the whole match and one
    // for each group.
    const MatchData match(pcre2_match_data_create_from_pattern(code.get(), nullptr), &pcre2_match_data_free);
    if (!match) return {};
    const int count =
        pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match.get(), nullptr);
    // pcre2_match returns one more than the highest group that was set, so unset trailing groups
    // are not in the result. A count of 0 or less yields no groups.
    if (count <= 0) return {};
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(match.get());
    std::vector<std::string> groups;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const PCRE2_SIZE start = vector[2 * i];
        // A group that took no part in the match gives an empty text, so each index in the result
        // still matches its group number.
        if (start == PCRE2_UNSET) {
            groups.emplace_back();
        } else {
            groups.emplace_back(text.substr(start, vector[2 * i + 1] - start));
        }
    }
    return groups;
}

// Escapes only the quote, the backslash and control bytes below 0x20. Bytes of 0x80 and above pass
// through unchanged, so UTF-8 text stays as it is.
std::string JsonEscape(std::string_view text) {
    std::string result;
    for (const char c : text) {
        switch (c) {
            case '"':
                result += "\\\"";
                break;
            case '\\':
                result += "\\\\";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\r':
                result += "\\r";
                break;
            case '\t':
                result += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    result += escaped;
                } else {
                    result += c;
                }
        }
    }
    return result;
}

}  // namespace

std::string FirstCapture(std::string_view text, std::string_view pattern) {
    const auto groups = Captures(text, pattern);
    // Index 0 is the whole match, so group 1 exists only when the pattern matched and its first
    // group took part.
    return groups.size() > 1 ? groups[1] : std::string();
}

std::string NormalizeReportId(std::string_view hardwareId) {
    // The lazy [^<>]*? allows other segments between the bus prefix and VEN_, and anything after
    // the SUBSYS digits, such as &REV_A1, is left out. Five groups means the whole match plus four
    // captures.
    auto groups =
        Captures(hardwareId, R"((PCI|USB|HDAUDIO|MONITOR)\\[^<>]*?VEN_([a-f\d]+)&DEV_([a-f\d]+)&SUBSYS_([a-f\d]+))");
    if (groups.size() == 5) return groups[1] + "\\VEN_" + groups[2] + "&DEV_" + groups[3] + "&SUBSYS_" + groups[4];
    groups = Captures(hardwareId, R"((PCI|USB|HDAUDIO|MONITOR)\\[^<>]*?VID_([a-f\d]+)&PID_([a-f\d]+))");
    if (groups.size() == 4) return groups[1] + "\\VID_" + groups[2] + "&PID_" + groups[3];
    if (UpperAscii(hardwareId).find("MONITOR\\") != std::string::npos) return std::string(hardwareId);
    return {};
}

bool IsReportable(const THardwareData& device) {
    for (const char* prefix : {"PCI\\", "USB\\", "HDAUDIO\\", "MONITOR\\"}) {
        if (StartsWithNoCase(device.HardwareId, prefix)) return true;
    }
    return false;
}

std::string BuildHardwareReport(const std::vector<THardwareData>& devices, const OpenClGraphics& graphics) {
    // Display devices are counted first, so the graphics fields go only to the single display
    // device. With two display adapters, neither one gets them.
    int displays = 0;
    for (const auto& device : devices) {
        if (IsReportable(device) && UpperAscii(device.ClassName) == "DISPLAY") ++displays;
    }
    std::string text = "[";
    bool first = true;
    for (const auto& device : devices) {
        if (!IsReportable(device)) continue;
        const std::string& id = device.HardwareId;
        std::string vendor = FirstCapture(id, R"(VEN_([a-f\d]+))");
        if (vendor.empty()) vendor = FirstCapture(id, R"(VID_([a-f\d]+))");
        std::string product = FirstCapture(id, R"(DEV_([a-f\d]+))");
        if (product.empty()) product = FirstCapture(id, R"(PID_([a-f\d]+))");
        const std::string subsystem = FirstCapture(id, R"(SUBSYS_([a-f\d]+))");
        const bool single = displays == 1 && UpperAscii(device.ClassName) == "DISPLAY";
        const std::pair<const char*, std::string> fields[] = {
            {"HardWareID", NormalizeReportId(id)},
            {"VendorID", vendor},
            {"DeviceID", product},
            {"SUBSYS", subsystem},
            {"SubVendorID", FirstCapture(subsystem, R"(([a-f\d]{4}))")},
            {"SubDeviceID", FirstCapture(subsystem, R"([a-f\d]{4}([a-f\d]{4}))")},
            {"ClassName", device.ClassName},
            {"CodeName", single ? graphics.name : std::string()},
            {"MemorySize", single ? graphics.memoryBytes : std::string()},
            {"LocalDesc", device.DriverDes},
        };
        // Objects are separated with commas by hand. With no reportable device the text is "[]".
        if (!first) text += ",";
        first = false;
        text += "{";
        bool firstField = true;
        for (const auto& [key, value] : fields) {
            if (!firstField) text += ",";
            firstField = false;
            text += "\"" + std::string(key) + "\":\"" + JsonEscape(value) + "\"";
        }
        text += "}";
    }
    return text + "]";
}

std::optional<std::string> EncipherHardwareReport(std::string_view report, std::string_view key) {
    auto cipher = ReportEncrypt(report, key);
    if (!cipher) return std::nullopt;
    return Base64Encode(*cipher);
}

bool UploadHardwareInfo(DeviceEnumerator& enumerator, const OpenClGraphics& graphics, std::string_view key,
                        std::string_view statisticsBase, const ReportPoster& post) {
    TDrivers inventory(enumerator, {});
    inventory.Enumerate();
    const auto body = EncipherHardwareReport(BuildHardwareReport(inventory.Devices(), graphics), key);
    // An empty poster counts as a failure and is not called, but the report is still built and
    // enciphered before this check.
    if (!body || !post) return false;
    return post(WebServiceUrl(statisticsBase, kHardwareReportPath), *body);
}

}  // namespace tessel::drivers
