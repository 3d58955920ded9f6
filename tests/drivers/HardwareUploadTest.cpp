/*
 * Tests for the hardware report. NormalizeReportId cuts each hardware id to the parts the report
 * keeps, and BuildHardwareReport turns devices into a JSON array. EncipherHardwareReport ciphers
 * that array and Base64-encodes it, and UploadHardwareInfo runs the whole path from an enumerator
 * to a post callback. The cipher checks read the body back with Base64DecodeLenient and
 * ReportDecrypt.
 */
#include <gtest/gtest.h>

#include "base/Base64.h"
#include "base/ReportCipher.h"
#include "drivers/DriverTestDevices.h"
#include "drivers/HardwareUpload.h"

namespace tessel::drivers {
namespace {

constexpr std::string_view kKey = "9C03B1E7A25F4D6E81B7C4A05D3E92F6";

TEST(HardwareUpload, IdentifierNormalisation) {
    struct Case {
        const char* id;
        const char* normalised;
    };
    // Revision and function parts are cut off, and a monitor id stays whole. An audio id gets
    // upper-case VEN_, DEV_ and SUBSYS_ tags but keeps the case of its values. A PCI id lacking
    // SUBSYS and an ACPI id both give an empty string.
    const Case cases[] = {
        {"PCI\\VEN_10DE&DEV_0DE1&SUBSYS_35431458&REV_A1", "PCI\\VEN_10DE&DEV_0DE1&SUBSYS_35431458"},
        {"USB\\VID_046D&PID_C52B&REV_1201", "USB\\VID_046D&PID_C52B"},
        {"hdaudio\\func_01&ven_10ec&dev_0257&subsys_17aa2258&rev_1000", "hdaudio\\VEN_10ec&DEV_0257&SUBSYS_17aa2258"},
        {"MONITOR\\DEL40B1", "MONITOR\\DEL40B1"},
        {"ACPI\\PNP0A08", ""},
        {"PCI\\VEN_8086&DEV_3E9B", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeReportId(c.id), c.normalised) << c.id;
}

TEST(HardwareUpload, ReportFieldsAndGraphicsCondition) {
    auto gpu = test::Device("PCI\\VEN_10DE&DEV_0DE1&SUBSYS_35431458&REV_A1", test::kDisplayGuid);
    gpu.ClassName = "Display";
    gpu.DriverDes = "GeForce \"GT 440\"";
    auto mouse = test::Device("USB\\VID_046D&PID_C52B&REV_1201", "");
    mouse.ClassName = "HIDClass";
    mouse.DriverDes = "Receiver";
    const OpenClGraphics graphics{"GF108", "1073741824"};
    // The ACPI device normalises to an empty id and is left out of the array. SUBSYS 35431458
    // splits into SubVendorID 3543 and SubDeviceID 1458, and the quotes in the description are
    // escaped. Only the display adapter gets the OpenClGraphics code name and memory size. The USB
    // id has no SUBSYS, so its sub fields are empty.
    const std::string report = BuildHardwareReport({gpu, test::Device("ACPI\\PNP0A08", ""), mouse}, graphics);
    EXPECT_EQ(report, R"([{"HardWareID":"PCI\\VEN_10DE&DEV_0DE1&SUBSYS_35431458","VendorID":"10DE","DeviceID":"0DE1",)"
                      R"("SUBSYS":"35431458","SubVendorID":"3543","SubDeviceID":"1458","ClassName":"Display",)"
                      R"("CodeName":"GF108","MemorySize":"1073741824","LocalDesc":"GeForce \"GT 440\""},)"
                      R"({"HardWareID":"USB\\VID_046D&PID_C52B","VendorID":"046D","DeviceID":"C52B","SUBSYS":"",)"
                      R"("SubVendorID":"","SubDeviceID":"","ClassName":"HIDClass","CodeName":"","MemorySize":"",)"
                      R"("LocalDesc":"Receiver"}])");
    // With two display adapters neither gets the graphics fields.
    auto second = gpu;
    second.HardwareId = "PCI\\VEN_8086&DEV_3E9B&SUBSYS_22581AA0";
    const std::string two = BuildHardwareReport({gpu, second}, graphics);
    EXPECT_EQ(two.find("GF108"), std::string::npos);
    // No devices give an empty JSON array.
    EXPECT_EQ(BuildHardwareReport({}, graphics), "[]");
}

TEST(HardwareUpload, CipherRoundTrip) {
    const std::string report = R"([{"HardWareID":"PCI\\VEN_10DE"}])";
    const auto body = EncipherHardwareReport(report, kKey);
    ASSERT_TRUE(body);
    const std::string cipher = Base64DecodeLenient(*body);
    // The cipher works in 8-byte blocks, so the deciphered text is the report followed by zero
    // bytes up to the end of its block.
    EXPECT_EQ(cipher.size() % 8, 0u);
    const auto plain = ReportDecrypt(cipher, kKey);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->substr(0, report.size()), report);
    EXPECT_EQ(plain->find_first_not_of('\0', report.size()), std::string::npos);  // zero padding
    // An empty body becomes one block of zeros.
    EXPECT_EQ(Base64DecodeLenient(*EncipherHardwareReport("", kKey)).size(), 8u);
    // The 32-character key is used whole: another key of the same first 16 bytes differs.
    std::string otherKey(kKey);
    otherKey.back() = '0';
    EXPECT_NE(*EncipherHardwareReport(report, otherKey), *body);
}

TEST(HardwareUpload, UploadPostsTheEncipheredReport) {
    test::FakeEnumerator enumerator;
    auto gpu = test::Device("PCI\\VEN_10DE&DEV_0DE1&SUBSYS_35431458&REV_A1", test::kDisplayGuid);
    gpu.ClassName = "DISPLAY";
    enumerator.Set({gpu});
    std::string postedUrl, postedBody;
    EXPECT_TRUE(
        UploadHardwareInfo(enumerator, {}, kKey, "http://stats/", [&](const std::string& url, const std::string& body) {
            postedUrl = url;
            postedBody = body;
            return true;
        }));
    // The base URL gets "hwstats.php" appended, and the body is the Base64 text of the enciphered
    // report.
    EXPECT_EQ(postedUrl, "http://stats/hwstats.php");
    const auto plain = ReportDecrypt(Base64DecodeLenient(postedBody), kKey);
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->find(R"("HardWareID":"PCI\\VEN_10DE&DEV_0DE1&SUBSYS_35431458")"), std::string::npos);
}

}  // namespace
}  // namespace tessel::drivers
