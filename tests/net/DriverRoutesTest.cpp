// The stand-in's driver service and hardware report collector, answered through the route table.
#include <gtest/gtest.h>

#include "drivers/DriverQuery.h"
#include "drivers/HardwareUpload.h"
#include "drivers/THardwareData.h"
#include "settings/RegistrySettings.h"
#include "support/TestSupport.h"
#include "webservice/DriverRoutes.h"

namespace tessel::webservice {
namespace {

// Catalogue rows are tab-separated. Lines starting with "#" are skipped, and rows with the wrong
// column count are dropped. The two-column "malformed" row and the nine-column last row fail,
// while the seven- and eight-column rows are kept, giving a size of 2.
TEST(DriverCatalogue, LooksUpExactThenWithoutRevisionThenWithoutSubsystem) {
    const auto catalogue = DriverCatalogue::Parse(
        "# comment\n"
        "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC\trtw88_8822be\tfirmware-realtek\t20230210-5\tRTL8822BE\t\t2023-02-10\n"
        "PCI\\VEN_10EC&DEV_B822\trtw88_8822be\tfirmware-realtek\t20230210-4\tRTL8822BE any\t\t2023-02-10\tp.zip\n"
        "malformed\trow\n"
        "PCI\\VEN_1\ta\tb\tc\td\t\te\tf.zip\tnine\n");
    ASSERT_EQ(catalogue.Size(), 2u);
    struct Case {
        const char* id;
        const char* version;
    };
    // Traced lookups: the lowercase id still finds the exact row, so matching ignores case. The
    // "&REV_00" id finds it once the revision is dropped. SUBSYS_12345678 has no row, so the
    // lookup drops the subsystem too and reaches the "-4" row. DEV_B823 matches at no step.
    const Case cases[] = {
        {"pci\\ven_10ec&dev_b822&subsys_b02310ec", "20230210-5"},
        {"PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00", "20230210-5"},  // without "&REV_"
        {"PCI\\VEN_10EC&DEV_B822&SUBSYS_12345678&REV_00", "20230210-4"},  // then without "&SUBSYS_"
        {"PCI\\VEN_10EC&DEV_B823", nullptr},
    };
    for (const auto& c : cases) {
        const auto* entry = catalogue.Find(c.id);
        if (c.version == nullptr) {
            EXPECT_EQ(entry, nullptr) << c.id;
        } else {
            ASSERT_NE(entry, nullptr) << c.id;
            EXPECT_EQ(entry->version, c.version) << c.id;
        }
    }
    // The eighth column names the served package; without it there is none.
    EXPECT_EQ(catalogue.Find("PCI\\VEN_10EC&DEV_B822")->archive, "p.zip");
    // The seven-column row has no eighth column, so its archive is empty.
    EXPECT_EQ(catalogue.Find("PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC")->archive, "");
    // The built-in catalogue covers the test machines' devices.
    EXPECT_NE(DriverCatalogue::BuiltIn().Find("PCI\\VEN_8086&DEV_9DF0&SUBSYS_00348086"), nullptr);
    EXPECT_NE(DriverCatalogue::BuiltIn().Find("USB\\VID_18D1&PID_4EE7&REV_0440&MI_01"), nullptr);
}

class DriverRoutesTest : public ::testing::Test {
protected:
    // The store lives in the temporary folder. The route context carries the report key's default
    // value from the settings definitions.
    DriverRoutesTest() : store(WebServiceStore::Open(dir.Path() / "store.db")) {
        context = std::make_unique<RouteContext>(RouteContext{
            *store, std::string(RegistrySettings::Definition(RegistryValueId::ReportKey).defaultValue), {}});
        RegisterDriverRoutes(routes, *context);
    }
    // Builds the same URL the client would send, sets Problem to 28, and keeps only the part from
    // "/appserv" on. When goodCheck is false, the URL's last eight characters become zeros, and
    // the route answers 403.
    WebResponse Query(const std::string& hardwareId, bool goodCheck = true) {
        drivers::THardwareData device;
        device.HardwareId = hardwareId;
        device.Problem = 28;
        std::string url = drivers::BuildQueryUrl("http://h", {6, 1, true, "Lenovo"}, device, nullptr);
        if (!goodCheck) url.replace(url.size() - 8, 8, "00000000");
        WebRequest request;
        request.method = "GET";
        request.target = url.substr(url.find("/appserv"));
        request.path = request.target.substr(0, request.target.find('?'));
        request.query = request.target.substr(request.target.find('?') + 1);
        request.headers = {{"Host", "127.0.0.1:18090"}};
        return routes.Answer(request);
    }
    test::TempDir dir;
    std::unique_ptr<WebServiceStore> store;
    std::unique_ptr<RouteContext> context;
    RouteTable routes;
};

TEST_F(DriverRoutesTest, QueryAnswersFromTheCatalogue) {
    const auto known = Query("PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00");
    ASSERT_EQ(known.status, 200);
    const auto offer = drivers::DecodeQueryReply(known.body);
    ASSERT_TRUE(offer);
    // The catalogue's "20230210-5" comes back with its dash turned into a dot.
    EXPECT_EQ(offer->version, "20230210.5");
    EXPECT_EQ(offer->downloadUrl, "http://127.0.0.1:18090/drivers/rtw88-8822be-firmware.zip");
    EXPECT_EQ(offer->packageName, "rtw88-8822be-firmware.zip");
    const auto* served = FindServedDriverPackage("rtw88-8822be-firmware.zip");
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(offer->size, static_cast<std::int64_t>(served->size));
    EXPECT_EQ(offer->infName, "rtw88_8822be.inf");  // the package's INF, not the module

    // A row without a served package offers the Debian package by name, size unknown.
    const auto debian = drivers::DecodeQueryReply(Query("PCI\\VEN_8086&DEV_9DF0&SUBSYS_00348086").body);
    ASSERT_TRUE(debian);
    EXPECT_EQ(debian->packageName, "firmware-iwlwifi_20230210-5.deb");
    EXPECT_EQ(debian->size, 0);
    EXPECT_EQ(debian->infName, "iwlwifi");

    const auto unknown = Query("PCI\\VEN_FFFF&DEV_0001");
    ASSERT_EQ(unknown.status, 200);
    // An unknown device still gets status 200, but its body decodes to no offer.
    EXPECT_FALSE(drivers::DecodeQueryReply(unknown.body));
    EXPECT_EQ(Query("PCI\\VEN_10EC&DEV_B822", false).status, 403);
    // All four queries are recorded, including the one refused with 403.
    EXPECT_EQ(store->RequestsFor(std::string(drivers::kDriverQueryPath)).size(), 4u);
}

TEST(DriverCatalogue, EveryNamedPackageIsServed) {
    int named = 0;
    for (const auto& entry : DriverCatalogue::BuiltIn().Entries()) {
        if (entry.archive.empty()) continue;
        ++named;
        // Every catalogue row that names an archive must resolve to a served package, and at least
        // two rows must name one.
        EXPECT_NE(FindServedDriverPackage(entry.archive), nullptr) << entry.hardwareId << ": " << entry.archive;
    }
    EXPECT_GE(named, 2);
    // A row naming a package that is not served offers nothing rather than an address that fails.
    const auto catalogue = DriverCatalogue::Parse(
        "PCI\\VEN_10EC&DEV_B822\trtw88_8822be\tfirmware-realtek\t20230210-5\tRTL8822BE\t\t2023-02-10\tgone.zip\n");
    ASSERT_EQ(catalogue.Size(), 1u);
    // The reply for a row naming the unserved "gone.zip" decodes to no offer.
    EXPECT_FALSE(drivers::DecodeQueryReply(
        drivers::EncodeQueryReply(DriverQueryReplyJson(catalogue, "PCI\\VEN_10EC&DEV_B822", "http://h"))));
}

TEST_F(DriverRoutesTest, PackagesAreServedByTheirPlainNamesOnly) {
    const auto get = [this](const std::string& target, const std::string& range = {}) {
        WebRequest request;
        request.method = "GET";
        request.target = target;
        // The path is run through DecodeTargetPath, so routing works on the decoded form of
        // escapes such as "%2e%2e%2f".
        request.path = DecodeTargetPath(target);
        if (!range.empty()) request.headers = {{"Range", range}};
        return routes.Answer(request);
    };
    ASSERT_GE(ServedDriverPackages().size(), 2u);
    for (const auto& package : ServedDriverPackages()) {
        const std::string bytes(reinterpret_cast<const char*>(package.bytes), package.size);
        const auto whole = get("/drivers/" + std::string(package.name));
        EXPECT_EQ(whole.status, 200) << package.name;
        EXPECT_EQ(whole.body, bytes) << package.name;
        EXPECT_EQ(whole.body.substr(0, 4), std::string("PK\3\4", 4)) << package.name;  // a zip archive
        EXPECT_NE(whole.body.find(package.infName), std::string::npos) << package.name;
        // A paused download goes on from where it stopped.
        const auto rest = get("/drivers/" + std::string(package.name), "bytes=100-");
        EXPECT_EQ(rest.status, 206) << package.name;
        EXPECT_EQ(rest.body, bytes.substr(100)) << package.name;
    }
    // Each of these is refused with 404: an empty name, an unknown name, a name in different
    // letter case, a name without its extension, dot segments, a path below the package, and a
    // trailing slash.
    const char* refused[] = {
        "/drivers/",
        "/drivers/unknown.zip",
        "/drivers/RTW88-8822BE-FIRMWARE.ZIP",
        "/drivers/rtw88-8822be-firmware",
        "/drivers/../drivers/rtw88-8822be-firmware.zip",
        "/drivers/x/../rtw88-8822be-firmware.zip",
        "/drivers/%2e%2e%2fstore.db",
        "/drivers/rtw88-8822be-firmware/rtw88_8822be.inf",
        "/drivers/rtw88-8822be-firmware.zip/",
    };
    for (const char* target : refused) EXPECT_EQ(get(target).status, 404) << target;
}

TEST_F(DriverRoutesTest, HardwareReportIsDecipheredAndKept) {
    // A JSON array with one device whose description holds escaped quotes; the stored copy must
    // match it byte for byte.
    const std::string report = R"([{"HardWareID":"PCI\\VEN_10DE","LocalDesc":"a \"b\""}])";
    WebRequest request;
    request.method = "POST";
    request.path = std::string(drivers::kHardwareReportPath);
    request.body = *drivers::EncipherHardwareReport(report, "9C03B1E7A25F4D6E81B7C4A05D3E92F6");
    EXPECT_EQ(routes.Answer(request).status, 200);
    // The same report enciphered with another key is answered 400 and is not kept, so the store
    // ends with exactly one report counting one device.
    request.body = *drivers::EncipherHardwareReport(report, "another key");
    EXPECT_EQ(routes.Answer(request).status, 400);

    const auto reports = store->HardwareReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].devices, 1);
    EXPECT_EQ(reports[0].report, report);
}

}  // namespace
}  // namespace tessel::webservice
