/*
 * Tests EDID decoding against monitor blocks captured from the desktop and laptop machine
 * fixtures. DecodeEdid turns a block into an EdidInfo, and MonitorRecord and MonitorSummaryText
 * turn that into display texts; the second argument supplies a vendor name and the mode in use.
 * Tests that change bytes work on a copy and call FixChecksum before decoding, so the decoder
 * rejects or accepts the block because of the changed field and not a bad checksum.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ProbeTestSupport.h"
#include "probe/Edid.h"
#include "probe/ProbeFiles.h"

namespace tessel::probe {
namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const kDellEdid = "/sys/class/drm/card0-HDMI-A-1/edid";
const char* const kPanelEdid = "/sys/class/drm/card0-eDP-1/edid";

Bytes DellEdid() {
    return ReadBytes(test::Machine("desktop"), kDellEdid);
}

// Makes the block's checksum right again after a test changed a byte.
void FixChecksum(Bytes& edid) {
    // The sum wraps at 256. Byte 127 is set so that all 128 bytes add to zero modulo 256. For
    // example, a sum of 0x37 gives 0xC9.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 127; ++i) sum = static_cast<std::uint8_t>(sum + edid[i]);
    edid[127] = static_cast<std::uint8_t>(0x100 - sum);
}

TEST(Edid, DecodesAMonitor) {
    const Bytes bytes = DellEdid();
    ASSERT_EQ(bytes.size(), 128u);
    const auto edid = DecodeEdid(bytes);
    ASSERT_TRUE(edid);
    EXPECT_EQ(edid->manufacturerId, "DEL");
    EXPECT_EQ(edid->productCode, 0xA0A4);
    EXPECT_EQ(edid->week, 32);
    EXPECT_EQ(edid->year, 2015);
    EXPECT_TRUE(edid->digitalInput);
    EXPECT_EQ(edid->widthCentimetres, 52);
    EXPECT_EQ(edid->heightCentimetres, 32);
    EXPECT_EQ(edid->gammaHundredths, 220);
    EXPECT_EQ(edid->powerManagement, 0xE0);
    EXPECT_EQ(edid->name, "DELL U2415");
    EXPECT_EQ(edid->serialText, "CFV9N5781LJL");
    ASSERT_TRUE(edid->preferredTiming);
    EXPECT_EQ(edid->preferredTiming->horizontalActive, 1920);
    EXPECT_EQ(edid->preferredTiming->verticalActive, 1200);
    EXPECT_EQ(edid->preferredTiming->horizontalTotal, 2080);
    EXPECT_EQ(edid->preferredTiming->verticalTotal, 1235);
    EXPECT_EQ(edid->preferredTiming->pixelClockKilohertz, 154000u);
    EXPECT_EQ(edid->preferredTiming->widthMillimetres, 518);
    EXPECT_EQ(edid->preferredTiming->heightMillimetres, 324);

    // The diagonal is √(518² + 324²) ≈ 611 mm, and 611 ÷ 25.4 ≈ 24.05 inches, shown as 24.1. The
    // refresh rate is 154,000,000 ÷ 2,568,800 ≈ 59.95 Hz, shown as 60.
    const TMonitorParams record = MonitorRecord(*edid, {"Dell Inc.", "1920x1080"});
    EXPECT_EQ(record.productName.Text(), "DELL U2415");
    EXPECT_EQ(record.vendorName.Text(), "Dell Inc.");
    EXPECT_EQ(record.screenSize.Text(), "24.1 英寸");  // 518 × 324 mm
    EXPECT_EQ(record.aspectRatio.Text(), "16:10");
    EXPECT_EQ(record.refreshRate.Text(), "60 Hz");       // 154 MHz ÷ (2080 × 1235)
    EXPECT_EQ(record.resolution.Text(), "1920 x 1080");  // the mode in use
    EXPECT_EQ(record.maximumResolution.Text(), "1920 x 1200");
    EXPECT_EQ(MonitorSummaryText(*edid, {"Dell Inc.", ""}), "DELL U2415 (24.1 英寸)");
}

TEST(Edid, PanelWithoutANameUsesItsTexts) {
    const auto edid = DecodeEdid(ReadBytes(test::Machine("laptop"), kPanelEdid));
    ASSERT_TRUE(edid);
    EXPECT_TRUE(edid->name.empty());
    EXPECT_EQ(edid->otherText, "AUO B140HAN06.8");
    // With no name descriptor, the text descriptor becomes the product name.
    EXPECT_EQ(MonitorRecord(*edid, {}).productName.Text(), "AUO B140HAN06.8");
    // No name and no text descriptor: the maker and the product code.
    EdidInfo bare = *edid;
    bare.otherText.clear();
    // When a vendor name is passed in, it replaces the three-letter maker code in front of the
    // hexadecimal product code.
    EXPECT_EQ(MonitorRecord(bare, {"AU Optronics", ""}).productName.Text(), "AU Optronics 573D");
    EXPECT_EQ(MonitorRecord(bare, {}).productName.Text(), "AUO 573D");
    EXPECT_EQ(MonitorRecord(bare, {}).vendorName.Text(), "AUO");
}

TEST(Edid, MalformedBlocksAreRejected) {
    const Bytes good = DellEdid();
    EXPECT_FALSE(DecodeEdid(Bytes(good.begin(), good.begin() + 127)));  // short
    EXPECT_FALSE(DecodeEdid({}));
    Bytes checksum = good;
    // Flipping one bit leaves the header intact, so the checksum alone must cause the rejection.
    checksum[100] ^= 0x01;
    EXPECT_FALSE(DecodeEdid(checksum));
    Bytes header = good;
    // The checksum is repaired here, so the rejection comes from the fixed header check.
    header[0] = 0x01;
    FixChecksum(header);
    EXPECT_FALSE(DecodeEdid(header));
    // Trailing extension blocks do not matter to the base block.
    Bytes extended = good;
    // Only the first 128 bytes are judged, so a second block of filler still decodes.
    extended.resize(256, 0x55);
    EXPECT_TRUE(DecodeEdid(extended));
}

TEST(Edid, OddFieldsStayHonest) {
    Bytes bytes = DellEdid();
    bytes[8] = 0;  // maker letters out of range
    bytes[9] = 0;
    // With byte 16 at 0xFF, the date text below carries only the year.
    bytes[16] = 0xFF;  // model year
    bytes[23] = 0xFF;  // gamma given elsewhere
    bytes[24] = 0;     // no power management
    FixChecksum(bytes);
    const auto edid = DecodeEdid(bytes);
    ASSERT_TRUE(edid);
    EXPECT_EQ(edid->manufacturerId, "");
    const TMonitorParams record = MonitorRecord(*edid, {});
    EXPECT_EQ(record.firmwareDate.Text(), "2015年");
    EXPECT_FALSE(record.gamma.Present());
    EXPECT_FALSE(record.powerManagement.Present());
}

TEST(Edid, DiagonalPrefersAgreeingMillimetres) {
    EdidInfo edid;
    edid.widthCentimetres = 53;
    edid.heightCentimetres = 30;
    // √(53² + 30²) ≈ 60.9 cm, and 60.9 ÷ 2.54 ≈ 23.98 inches.
    EXPECT_NEAR(*EdidDiagonalInches(edid), 23.98, 0.01);  // centimetres alone
    edid.preferredTiming = EdidTiming{};
    edid.preferredTiming->widthMillimetres = 527;
    edid.preferredTiming->heightMillimetres = 296;
    // √(527² + 296²) ≈ 604.4 mm, and 604.4 ÷ 25.4 ≈ 23.80 inches. These agree with the
    // centimetres, so they are used.
    EXPECT_NEAR(*EdidDiagonalInches(edid), 23.80, 0.01);  // the finer millimetres
    // An aspect ratio in place of millimetres (16 × 9) disagrees: the centimetres stand.
    edid.preferredTiming->widthMillimetres = 16;
    edid.preferredTiming->heightMillimetres = 9;
    EXPECT_NEAR(*EdidDiagonalInches(edid), 23.98, 0.01);
    // A projector: no size at all.
    edid.widthCentimetres = 0;
    edid.heightCentimetres = 0;
    // With zero centimetres, no diagonal is given even though millimetres remain in the timing.
    EXPECT_FALSE(EdidDiagonalInches(edid));
    EXPECT_FALSE(MonitorRecord(edid, {}).screenSize.Present());
}

}  // namespace
}  // namespace tessel::probe
