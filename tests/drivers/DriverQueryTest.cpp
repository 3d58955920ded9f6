/*
 * Tests the driver-query side of the engine: TDrivers' PCI lookup and device classification from
 * the service's PCI list, the query URL and its check value, reply decoding, and TDriverUpdate
 * scans against a scripted service. EngineTest gives the engine a fetch callback bound to Serve.
 * Serve parses each request's query, records its hid and err, and answers from a map of offers.
 * Each scan test can therefore assert both what was asked and which candidates came out. Tests
 * fill the fake enumerator before calling Scan, and the second scan also needs FreeInventory
 * first.
 */
#include <gtest/gtest.h>

#include <map>

#include "drivers/DriverQuery.h"
#include "drivers/DriverRows.h"
#include "drivers/DriverTestDevices.h"
#include "drivers/TDriverUpdate.h"
#include "drivers/TDrivers.h"
#include "net/FormEncoding.h"

namespace tessel::drivers {
namespace {

using test::Device;
using test::FakeEnumerator;

// Each row holds vendor, device, subsystem and a type label. The second row's empty subsystem lets
// an id with any subsystem match it, as the lookup cases below show.
const std::vector<PciDeviceItem> kServicePci = {
    {"10EC", "B822", "B02310EC", "Network / Other"},
    {"8086", "3E9B", "", "Display / VGA"},
    {"10DE", "1F91", "3A4017AA", "Display / 3D"},
};

// Each case pairs a hardware id with the kServicePci index it should find, or -1 for none. A
// trailing revision is dropped, case is ignored, and the 3E9B row matches despite a subsystem the
// list does not hold. A different device id and a non-PCI id both miss.
TEST(TDrivers, PciLookupFallsBackWithoutRevisionThenSubsystem) {
    FakeEnumerator enumerator;
    TDrivers drivers(enumerator, kServicePci);
    struct Case {
        const char* id;
        int index;
    };
    const Case cases[] = {
        {"PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00", 0},
        {"pci\\ven_10ec&dev_b822&subsys_b02310ec", 0},
        {"PCI\\VEN_8086&DEV_3E9B&SUBSYS_22581AA&REV_02", 1},  // found without its subsystem
        {"PCI\\VEN_10DE&DEV_1F91&SUBSYS_3A4017AA&REV_A1", 2},
        {"PCI\\VEN_10DE&DEV_1F92&SUBSYS_3A4017AA&REV_A1", -1},
        {"USB\\VID_10EC&PID_B822", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(drivers.PciLookup(c.id), c.index) << c.id;
    // A PCI id that is not in the list is not a real device; a USB id counts as real even though
    // it is not listed.
    EXPECT_FALSE(drivers.IsRealDevice("PCI\\VEN_1234&DEV_5678"));
    EXPECT_TRUE(drivers.IsRealDevice("USB\\VID_1234&PID_5678"));
    // The row labelled "Display / 3D" maps to DT_DISPLAY.
    EXPECT_EQ(drivers.PciToDeviceType("PCI\\VEN_10DE&DEV_1F91&SUBSYS_3A4017AA&REV_A1"), DT_DISPLAY);
}

TEST(TDrivers, RecordsPresentDevicesWithTypeStatusAndDisplayFacts) {
    FakeEnumerator enumerator;
    auto unknownPci = Device(" PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00 ", test::kOtherGuid, 28);
    auto generic = Device("PCI\\VEN_8086&DEV_3E9B", test::kDisplayGuid);
    generic.InfPath = "C:\\Windows\\INF\\DISPLAY.INF";
    auto usb = Device("USB\\VID_18D1&PID_4EE7", "");
    auto gone = Device("PCI\\VEN_10DE&DEV_1F91", test::kDisplayGuid);
    gone.NotPresent = true;
    // Five devices go in. The not-present one and the one with an empty id are left out, so three
    // remain, in enumeration order.
    enumerator.Set({unknownPci, generic, usb, gone, Device("", test::kNetGuid)});
    TDrivers drivers(enumerator, kServicePci);
    drivers.Enumerate();
    ASSERT_EQ(drivers.Devices().size(), 3u);
    const auto& net = drivers.Devices()[0];
    EXPECT_EQ(net.HardwareId, "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00");  // trimmed
    EXPECT_EQ(net.DeviceType, DT_NET);  // "Other devices" classified through the service's PCI list
    EXPECT_EQ(net.Status, 1);
    const auto& display = drivers.Devices()[1];
    // SystemDefault follows from the InfPath set on this device above.
    EXPECT_TRUE(display.SystemDefault);
    EXPECT_EQ(display.Status, 1);
    EXPECT_EQ(drivers.Devices()[2].DeviceType, DT_USB);
    // The absent display device adds nothing, so the count is one.
    EXPECT_EQ(drivers.DisplayCount(), 1);
    EXPECT_TRUE(drivers.DisplayWorking());
    EXPECT_TRUE(drivers.IntelDisplay());
}

// The machine name holds spaces and an ampersand. The URL must therefore carry it form-encoded, as
// "Lenovo+%26+Co", while the check value is computed over the raw text.
TEST(DriverQuery, UrlEncodesValuesAndChecksRawText) {
    QueryMachine machine{6, 1, true, "Lenovo & Co"};
    auto device = Device("pci\\ven_10ec&dev_b822@x", test::kOtherGuid, 28);
    std::string check;
    // BuildQueryUrl also writes the check value it put into the c parameter through the last
    // argument.
    const std::string url = BuildQueryUrl("http://127.0.0.1:1/", machine, device, &check);
    EXPECT_EQ(url.rfind("http://127.0.0.1:1/appserv/qd_queryc.2.0.php?os=", 0), 0u) << url;
    EXPECT_NE(url.find("&cn=Lenovo+%26+Co&"), std::string::npos) << url;
    const auto query = ParseFormQuery(url.substr(url.find('?') + 1));
    std::map<std::string, std::string> values(query.begin(), query.end());
    // os comes from the 6 and 1 in the machine, and pf is 64 from its true flag.
    EXPECT_EQ(values["os"], "6.1");
    EXPECT_EQ(values["pf"], "64");
    EXPECT_EQ(values["cn"], "Lenovo & Co");
    // The id is upper-cased and its '@' becomes '&': "pci\\ven_10ec&dev_b822@x" is sent as
    // "PCI\\VEN_10EC&DEV_B822&X".
    EXPECT_EQ(values["hid"], "PCI\\VEN_10EC&DEV_B822&X");
    EXPECT_EQ(values["nw"], "default");
    EXPECT_EQ(values["err"], "28");
    EXPECT_EQ(values["c"], check);
    // The same five decoded values, passed to QueryCheckValue directly, reproduce the value in the
    // URL.
    EXPECT_EQ(check, QueryCheckValue("6.1", "64", "Lenovo & Co", "PCI\\VEN_10EC&DEV_B822&X", "default"));
}

TEST(DriverQuery, CheckValueVectors) {
    // Computed independently from the register and polynomial definitions.
    EXPECT_EQ(QueryCheckValue("6.1", "64", "Lenovo", "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00", "default"),
              "0b83b2c7");
    // An empty computer name is a valid input and still yields an eight-character value.
    EXPECT_EQ(QueryCheckValue("6.1", "64", "", "PCI\\VEN_8086&DEV_1C3A", "default"), "2e38556a");
}

TEST(DriverQuery, ReplyDecoding) {
    const std::string good =
        R"({"ret":1,"drvitem":[{"driverver":"08.015.0010","driverpubdate":" 2023-01-02 ","isAMR":1,)"
        R"("driverdownURL":"http://x/a.zip","driversize":"1234","isWHQL":1,"driverdispname":"Wi-Fi"}]})";
    // Each version part loses its leading zeros ("08.015.0010" becomes "8.15.10"), the date is
    // trimmed, and the size string "1234" becomes the number 1234.
    auto offer = DecodeQueryReply(EncodeQueryReply(good));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, "8.15.10");
    EXPECT_EQ(offer->date, "2023-01-02");
    EXPECT_TRUE(offer->isAmr);
    EXPECT_EQ(offer->size, 1234);
    // Line breaks inside the Base64 are skipped, and the text ends at its first zero byte.
    std::string wrapped = EncodeQueryReply(good + std::string(1, '\0') + "junk");
    // Inserts "\r\n" ten characters into the Base64 text.
    wrapped.insert(10, "\r\n");
    EXPECT_TRUE(DecodeQueryReply(wrapped));
    // Each of these is refused: ret 0, an empty drvitem list, ret given as a string, a top-level
    // array, and text that is not JSON.
    for (const std::string json : {R"({"ret":0,"drvitem":[{"driverver":"1"}]})", R"({"ret":1,"drvitem":[]})",
                                   R"({"ret":"1","drvitem":[{}]})", R"([1,2])", "not json"}) {
        EXPECT_FALSE(DecodeQueryReply(EncodeQueryReply(json))) << json;
    }
    // Text that is not Base64 at all yields no offer.
    EXPECT_FALSE(DecodeQueryReply("<html>404</html>"));
    // Nesting deeper than the JSON reader allows is refused, not thrown.
    EXPECT_FALSE(DecodeQueryReply(EncodeQueryReply(std::string(5000, '['))));
}

// The engine against a scripted service: offers by hardware id, and a count of the requests.
class EngineTest : public ::testing::Test {
protected:
    // The engine is given the fixture's enumerator, a fetch callback that runs Serve, and the
    // service's base URL. The callback captures this, so the members it touches must outlive the
    // engine.
    EngineTest()
        : engine(
              enumerator, [this](const std::string& url) { return Serve(url); }, "http://service") {
        DriverScanFacts facts;
        facts.pciDevices = kServicePci;
        // The engine gets the same PCI list as the TDrivers tests, so the unknown PCI id below is
        // skipped in the same way.
        engine.SetFacts(facts);
    }

    // Counts and records every request, even while down. It returns nullopt to stand for a
    // transport failure, "ret":0 for an id without an offer, and otherwise a one-item reply
    // carrying the offer's version and URL.
    std::optional<std::string> Serve(const std::string& url) {
        ++requests;
        const auto query = ParseFormQuery(url.substr(url.find('?') + 1));
        std::map<std::string, std::string> values(query.begin(), query.end());
        queried.push_back(values["hid"] + " err=" + values["err"]);
        if (down) return std::nullopt;
        const auto found = offers.find(values["hid"]);
        if (found == offers.end()) return EncodeQueryReply(R"({"ret":0})");
        return EncodeQueryReply(R"({"ret":1,"drvitem":[{"driverver":")" + found->second.first +
                                R"(","driverdownURL":")" + found->second.second + R"("}]})");
    }

    FakeEnumerator enumerator;
    TDriverUpdate engine;
    // Maps each hardware id to the version and download URL that Serve offers for it.
    std::map<std::string, std::pair<std::string, std::string>> offers;  // hid → version, URL
    // Records one "hid err=code" string per request, in request order.
    std::vector<std::string> queried;
    int requests = 0;
    bool down = false;
};

TEST_F(EngineTest, ProblemDeviceIsQueriedWithItsCodeAndOfferedWhateverTheVersion) {
    const std::string wifi = "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00";
    // The Wi-Fi device has problem code 28 and an installed 9.9, and it is still offered 1.0. The
    // second device's PCI id is not in the service list.
    enumerator.Set({Device(wifi, test::kOtherGuid, 28, "9.9"), Device("PCI\\VEN_1234&DEV_0001", test::kOtherGuid, 28)});
    offers[wifi] = {"1.0", "http://x/rtw.zip"};
    engine.Scan();
    EXPECT_EQ(queried, std::vector<std::string>{wifi + " err=28"});  // the unknown PCI id is not asked about
    const auto candidates = engine.Candidates();
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].DownloadUrl, "http://x/rtw.zip");
    // QueryCheck keeps the eight-character check value sent with the query.
    EXPECT_EQ(candidates[0].QueryCheck.size(), 8u);
    const auto rows = BuildDriverRows(candidates, "/save/");
    ASSERT_EQ(rows.offers.size(), 1u);
    EXPECT_EQ(rows.offers[0].Kind, 1);
    // Gives one offer row of Kind 1 and a missingCount of 1.
    EXPECT_EQ(rows.missingCount, 1);
    EXPECT_TRUE(engine.ScanFinished());
}

TEST_F(EngineTest, SharedDownloadUrlKeepsTheCandidateMetFirstFromTheEnd) {
    const std::string a = "USB\\VID_0001&PID_0001", b = "USB\\VID_0001&PID_0002";
    enumerator.Set({Device(a, test::kOtherGuid, 28), Device(b, test::kOtherGuid, 28)});
    offers[a] = {"2.0", "http://x/Pack.zip"};
    // The two URLs differ only in case and count as one download, so only one candidate is kept.
    // It is b's, the device met first when walking from the end.
    offers[b] = {"2.0", "HTTP://X/pack.ZIP"};
    engine.Scan();
    const auto candidates = engine.Candidates();
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].HardwareId, b);
}

TEST_F(EngineTest, TransportFailureStopsQueriesAndLeavesOnlyProblemRows) {
    down = true;
    // The middle device has no class and no problem code. The other two carry codes 28 and 10.
    auto working = Device("USB\\VID_0002&PID_0001", "");  // no class: a candidate, but no problem
    enumerator.Set({Device("USB\\VID_0001&PID_0001", test::kOtherGuid, 28), working,
                    Device("USB\\VID_0003&PID_0001", test::kOtherGuid, 10)});
    engine.Scan();
    EXPECT_EQ(requests, 1);  // the walk runs from the end and stops asking at the first failure
    EXPECT_TRUE(engine.NetworkFailed());
    const auto rows = BuildDriverRows(engine.Candidates(), "/save/");
    EXPECT_TRUE(rows.offers.empty());
    // Only the two devices with problem codes get rows. The first row is the code-10 device, the
    // last one enumerated.
    ASSERT_EQ(rows.problems.size(), 2u);
    EXPECT_EQ(rows.problems[0].Kind, 3);
    EXPECT_EQ(rows.problems[0].RowState, 10);
}

TEST_F(EngineTest, WorkingDeviceNeedsANewerVersion) {
    const std::string a = "USB\\VID_0001&PID_0001";
    // The version is 8.15.10.2712 and there is no problem code.
    auto device = Device(a, test::kOtherGuid, 0, "8.15.10.2712");
    device.ClassGuid = "";  // a candidate without a class is offered at once
    enumerator.Set({device});
    offers[a] = {"8.15.10.2702", "http://x/a.zip"};
    engine.Scan();
    EXPECT_EQ(engine.CandidateCount(), 1u);

    THardwareData update = Device(a, test::kNetGuid, 0, "8.15.10.2712");
    update.ServerVersion = "8.15.10.2702";
    // The server's 2702 is older than the installed 2712, so no offer is made. With 2713 the
    // fourth part is higher, so the newer driver is offered.
    EXPECT_FALSE(engine.DecideOffer(update));
    update.ServerVersion = "8.15.10.2713";
    EXPECT_TRUE(engine.DecideOffer(update));
}

TEST_F(EngineTest, SecondScanReenumeratesButKeepsKnownIds) {
    enumerator.Set({Device("USB\\VID_0001&PID_0001", test::kNetGuid)});
    engine.Scan();
    // IsKnownId finds the id even when it is given in lower case.
    EXPECT_TRUE(engine.IsKnownId("usb\\vid_0001&pid_0001"));
    enumerator.Set({Device("USB\\VID_0002&PID_0001", test::kNetGuid)});
    engine.FreeInventory();
    // FreeInventory drops the first inventory, so this scan enumerates again.
    engine.Scan();
    EXPECT_EQ(enumerator.Enumerations(), 2);
    // The device met only in the second enumeration is not reported as known.
    EXPECT_FALSE(engine.IsKnownId("USB\\VID_0002&PID_0001"));
}

}  // namespace
}  // namespace tessel::drivers
