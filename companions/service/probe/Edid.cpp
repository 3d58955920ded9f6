/*
 * Decodes the 128-byte EDID base block a display reports and turns it into the monitor record and
 * the summary's monitor text. DecodeEdid checks size, header and checksum, then reads the fixed
 * fields and the four 18-byte descriptors into EdidInfo. MonitorRecord and MonitorSummaryText
 * format that, adding the vendor name and first mode from MonitorSource. Both outputs use
 * ProductName's fallback order for the name and EdidDiagonalInches for the size.
 */
#include "probe/Edid.h"

#include <cmath>
#include <cstdlib>

#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

// Only the base block is checked and decoded; any extension blocks that follow it are not read.
constexpr std::size_t kBlockSize = 128;
// The fixed header every EDID starts with; a mismatch in any of its eight bytes makes DecodeEdid
// return nothing.
constexpr std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// A descriptor's 13 text bytes: ended by a line feed, padded with blanks; anything that is not
// printable ASCII is dropped.
std::string DescriptorText(std::span<const std::uint8_t> descriptor) {
    std::string text;
    for (std::size_t i = 5; i < 18; ++i) {
        const std::uint8_t c = descriptor[i];
        if (c == 0x0A || c == 0x00) break;
        if (c >= 0x20 && c < 0x7F) text.push_back(static_cast<char>(c));
    }
    return CollapseSpaces(text);
}

// Each 12-bit field takes its low 8 bits from one byte and its high 4 from a shared nibble byte:
// d[2]=0x80 with d[4]=0x70 gives 0x780 = 1920. The pixel clock is little-endian in 10 kHz units,
// so d[0]=0x02, d[1]=0x3A gives 14850 × 10 = 148500 kHz. Totals are active plus blanking.
EdidTiming DecodeTiming(std::span<const std::uint8_t> d) {
    EdidTiming timing;
    timing.pixelClockKilohertz = (static_cast<std::uint32_t>(d[0]) | (static_cast<std::uint32_t>(d[1]) << 8)) * 10;
    timing.horizontalActive = d[2] | ((d[4] & 0xF0) << 4);
    timing.horizontalTotal = timing.horizontalActive + (d[3] | ((d[4] & 0x0F) << 8));
    timing.verticalActive = d[5] | ((d[7] & 0xF0) << 4);
    timing.verticalTotal = timing.verticalActive + (d[6] | ((d[7] & 0x0F) << 8));
    timing.widthMillimetres = d[12] | ((d[14] & 0xF0) << 4);
    timing.heightMillimetres = d[13] | ((d[14] & 0x0F) << 8);
    timing.interlaced = (d[17] & 0x80) != 0;
    return timing;
}

std::string ResolutionText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// "1920x1080" (possibly "1920x1080i") from a connector's mode list.
std::string ModeText(std::string_view mode) {
    mode = TrimView(mode);
    const auto x = mode.find('x');
    if (x == std::string_view::npos) return {};
    std::string_view heightText = mode.substr(x + 1);
    while (!heightText.empty() && (heightText.back() < '0' || heightText.back() > '9')) heightText.remove_suffix(1);
    const auto width = ParseInteger(mode.substr(0, x));
    const auto height = ParseInteger(heightText);
    // An empty result makes MonitorRecord fall back to the preferred timing's resolution.
    if (!width || !height || *width <= 0 || *height <= 0) return {};
    return ResolutionText(static_cast<int>(*width), static_cast<int>(*height));
}

// The first table entry within 3% of the ratio wins: 1920/1080 = 1.778 is "16:9", and 2560/1080 =
// 2.370 matches 64/27, shown as "21:9". A ratio matching none is printed with two digits plus
// ":1".
std::string AspectText(double width, double height) {
    if (width <= 0 || height <= 0) return {};
    const double ratio = width / height;
    struct Aspect {
        double ratio;
        const char* text;
    };
    static constexpr Aspect kAspects[] = {{4.0 / 3, "4:3"},     {5.0 / 4, "5:4"},   {3.0 / 2, "3:2"},
                                          {16.0 / 10, "16:10"}, {16.0 / 9, "16:9"}, {64.0 / 27, "21:9"},
                                          {32.0 / 9, "32:9"}};
    for (const auto& aspect : kAspects) {
        if (std::fabs(ratio - aspect.ratio) <= aspect.ratio * 0.03) return aspect.text;
    }
    return FixedPoint(ratio, 2) + ":1";
}

// The name descriptor, else the unspecified texts, else the maker followed by the product code in
// hex; Trim drops the leading blank when no maker is known.
std::string ProductName(const EdidInfo& edid, const MonitorSource& source) {
    if (!edid.name.empty()) return edid.name;
    if (!edid.otherText.empty()) return edid.otherText;
    const std::string maker = source.vendorName.empty() ? edid.manufacturerId : source.vendorName;
    return Trim(maker + " " + HexText(edid.productCode, 4));
}

}  // namespace

std::optional<EdidInfo> DecodeEdid(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kBlockSize) return std::nullopt;
    for (std::size_t i = 0; i < sizeof kHeader; ++i) {
        if (bytes[i] != kHeader[i]) return std::nullopt;
    }
    // All 128 bytes, added modulo 256, must give 0.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kBlockSize; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    if (sum != 0) return std::nullopt;

    EdidInfo edid;
    // Big-endian, three 5-bit letters with 1 for A: "DEL" is 4, 5, 12, stored as 0x10AC. If any
    // letter lies outside 1–26 the id stays empty.
    const unsigned id = (static_cast<unsigned>(bytes[8]) << 8) | bytes[9];
    const unsigned letters[3] = {(id >> 10) & 0x1F, (id >> 5) & 0x1F, id & 0x1F};
    if (letters[0] >= 1 && letters[0] <= 26 && letters[1] >= 1 && letters[1] <= 26 && letters[2] >= 1 &&
        letters[2] <= 26) {
        for (const unsigned letter : letters) edid.manufacturerId.push_back(static_cast<char>('A' + letter - 1));
    }
    // Little-endian, unlike the manufacturer id.
    edid.productCode = static_cast<std::uint16_t>(bytes[10] | (bytes[11] << 8));
    edid.week = bytes[16];
    // A zero byte gives 1990, which MonitorRecord treats as unknown.
    edid.year = 1990 + bytes[17];
    edid.digitalInput = (bytes[20] & 0x80) != 0;
    edid.widthCentimetres = bytes[21];
    edid.heightCentimetres = bytes[22];
    // The byte holds gamma × 100 − 100, so 120 gives 220 ("2.20"); 0xFF leaves 0.
    edid.gammaHundredths = bytes[23] == 0xFF ? 0 : bytes[23] + 100;
    edid.powerManagement = static_cast<std::uint8_t>(bytes[24] & 0xE0);
    // Descriptors sit at 54, 72, 90 and 108. A non-zero pixel clock in the first two bytes marks a
    // timing, and only the first becomes the preferred timing; the others are display descriptors
    // typed by byte 3.
    for (std::size_t offset = 54; offset + 18 <= 126; offset += 18) {
        const auto descriptor = bytes.subspan(offset, 18);
        if (descriptor[0] != 0 || descriptor[1] != 0) {
            if (!edid.preferredTiming) edid.preferredTiming = DecodeTiming(descriptor);
            continue;
        }
        const std::string text = DescriptorText(descriptor);
        switch (descriptor[3]) {
            case 0xFC:
                // Long names continue in a second name descriptor.
                edid.name = edid.name.empty() ? text : Trim(edid.name + " " + text);
                break;
            case 0xFF:
                edid.serialText = text;
                break;
            case 0xFE:
                // Empty texts are skipped so the join gains no stray blanks.
                if (!text.empty()) edid.otherText = edid.otherText.empty() ? text : edid.otherText + " " + text;
                break;
            default:
                break;
        }
    }
    return edid;
}

std::optional<double> EdidDiagonalInches(const EdidInfo& edid) {
    double widthMm = edid.widthCentimetres * 10.0;
    double heightMm = edid.heightCentimetres * 10.0;
    if (edid.preferredTiming) {
        const double timingWidth = edid.preferredTiming->widthMillimetres;
        const double timingHeight = edid.preferredTiming->heightMillimetres;
        // The timing gives millimetres, but some displays put an aspect ratio or nonsense there:
        // trust it only when it agrees with the centimetres (or they are missing).
        const bool noCentimetres = widthMm <= 0 || heightMm <= 0;
        // Each side must be within 10 mm: timing 527 × 296 against 530 × 300 agrees, and √(527² +
        // 296²) ≈ 604.4 mm gives 23.8 inches. Without centimetres, a timing width under 100 mm is
        // ignored.
        const bool agrees = std::fabs(timingWidth - widthMm) <= 10 && std::fabs(timingHeight - heightMm) <= 10;
        if (timingWidth > 0 && timingHeight > 0 && (agrees || (noCentimetres && timingWidth >= 100))) {
            widthMm = timingWidth;
            heightMm = timingHeight;
        }
    }
    if (widthMm <= 0 || heightMm <= 0) return std::nullopt;
    return std::sqrt(widthMm * widthMm + heightMm * heightMm) / 25.4;
}

TMonitorParams MonitorRecord(const EdidInfo& edid, const MonitorSource& source) {
    TMonitorParams record{};
    record.productName.Set(ProductName(edid, source));
    record.vendorName.Set(source.vendorName.empty() ? edid.manufacturerId : source.vendorName);
    // Weeks 1–54 give "2015年第32周"; week 0 or 255 gives the year alone.
    if (edid.year > 1990) {
        if (edid.week >= 1 && edid.week <= 54) {
            record.firmwareDate.Set(std::to_string(edid.year) + "年第" + std::to_string(edid.week) + "周");
        } else {
            record.firmwareDate.Set(std::to_string(edid.year) + "年");
        }
    }
    if (const auto inches = EdidDiagonalInches(edid)) record.screenSize.Set(FixedPoint(*inches, 1) + " 英寸");

    std::string maximum;
    if (const auto& timing = edid.preferredTiming) {
        if (timing->horizontalActive > 0 && timing->verticalActive > 0) {
            maximum = ResolutionText(timing->horizontalActive, timing->verticalActive);
            record.aspectRatio.Set(AspectText(timing->horizontalActive, timing->verticalActive));
        }
        if (timing->horizontalTotal > 0 && timing->verticalTotal > 0 && timing->pixelClockKilohertz > 0) {
            // Pixel clock over pixels per frame: 148500 kHz over 2200 × 1125 gives 60 Hz. An
            // interlaced frame holds two fields, so the rate is doubled.
            double refresh = timing->pixelClockKilohertz * 1000.0 /
                             (static_cast<double>(timing->horizontalTotal) * timing->verticalTotal);
            if (timing->interlaced) refresh *= 2;
            record.refreshRate.Set(std::to_string(std::lround(refresh)) + " Hz");
        }
    }
    // Without a usable timing the ratio comes from the centimetres, which leaves "" when they are
    // 0.
    if (!record.aspectRatio.Present()) {
        record.aspectRatio.Set(AspectText(edid.widthCentimetres, edid.heightCentimetres));
    }
    const std::string current = ModeText(source.firstMode);
    record.resolution.Set(current.empty() ? maximum : current);
    record.maximumResolution.Set(maximum);
    if (edid.gammaHundredths > 0) record.gamma.Set(FixedPoint(edid.gammaHundredths / 100.0, 2));
    std::string power;
    // Bits 7, 6 and 5 of byte 24: 0xE0 gives "Standby, Suspend, Active Off", 0 gives an empty
    // text.
    if (edid.powerManagement & 0x80) power += "Standby";
    if (edid.powerManagement & 0x40) power += power.empty() ? "Suspend" : ", Suspend";
    if (edid.powerManagement & 0x20) power += power.empty() ? "Active Off" : ", Active Off";
    record.powerManagement.Set(power);
    return record;
}

std::string MonitorSummaryText(const EdidInfo& edid, const MonitorSource& source) {
    std::string text = ProductName(edid, source);
    if (const auto inches = EdidDiagonalInches(edid)) text += " (" + FixedPoint(*inches, 1) + " 英寸)";
    return text;
}

}  // namespace tessel::probe
