#pragma once
// Monitors: the EDID block each connected display gives its graphics card
// (/sys/class/drm/card*-*/edid), decoded into the monitor record.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/HardwareRecords.h"

namespace tessel::probe {

/// The first detailed timing of an EDID: the display's preferred (native) mode.
struct EdidTiming {
    int horizontalActive = 0;
    int verticalActive = 0;
    int horizontalTotal = 0;
    int verticalTotal = 0;
    std::uint32_t pixelClockKilohertz = 0;
    int widthMillimetres = 0;  // image size, 0 when not given
    int heightMillimetres = 0;
    bool interlaced = false;
};

/// What the base block of an EDID says.
struct EdidInfo {
    std::string manufacturerId;  // three letters, "DEL"; "" when the bytes are not letters
    std::uint16_t productCode = 0;
    int week = 0;  // 1–54; 0 unknown; 255 = the year is a model year
    int year = 0;  // 1990 + byte 17
    bool digitalInput = false;
    int widthCentimetres = 0;  // 0 when unknown (projectors)
    int heightCentimetres = 0;
    int gammaHundredths = 0;           // 220 for 2.20; 0 when given elsewhere
    std::uint8_t powerManagement = 0;  // byte 24, bits 7–5: standby, suspend, active off
    std::string name;                  // display product name descriptor (0xFC)
    std::string serialText;            // serial number descriptor (0xFF)
    std::string otherText;             // unspecified text descriptors (0xFE), joined by blanks
    std::optional<EdidTiming> preferredTiming;
};

/// Decodes an EDID base block. Nothing when there are fewer than 128 bytes, the fixed header is
/// wrong or the block's checksum does not add up to zero.
std::optional<EdidInfo> DecodeEdid(std::span<const std::uint8_t> bytes);

/// The diagonal in inches, from the preferred timing's millimetres when they agree with the
/// centimetre fields, else from those; nothing when the size is unknown.
std::optional<double> EdidDiagonalInches(const EdidInfo& edid);

/// The connector and the texts a monitor record needs besides the EDID.
struct MonitorSource {
    std::string vendorName;  // the maker's name for the PnP id, "" when unknown
    std::string firstMode;   // first line of the connector's "modes", "1920x1080"
};

/// The monitor record: product, maker, "2015年第32周", "23.8 英寸", "16:9", "60 Hz", resolutions
/// "1920 x 1080", gamma "2.20", power management states.
TMonitorParams MonitorRecord(const EdidInfo& edid, const MonitorSource& source);

/// The monitor as the summary shows it: the product and its size, "DELL U2415 (24.1 英寸)".
std::string MonitorSummaryText(const EdidInfo& edid, const MonitorSource& source);

}  // namespace tessel::probe
