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

TEST(DriverCatalogue, LooksUpExactThenWithoutRevisionThenWithoutSubsystem) {
    const auto catalogue = DriverCatalogue::Parse(
        "# comment\n"
        "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC\trtw88_8822be\tfirmware-realtek\t20230210-5\tRTL8822BE\t\t2023-02-10\n"
        "PCI\\VEN_10EC&DEV_B822\trtw88_8822be\tfirmware-realtek\t20230210-4\tRTL8822BE any\t\t2023-02-10\n"
        "malformed\trow\n");
    ASSERT_EQ(catalogue.Size(), 2u);
    struct Case {
        const char* id;
        const char* version;
    };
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
    // The built-in catalogue covers the test machines' devices.
    EXPECT_NE(DriverCatalogue::BuiltIn().Find("PCI\\VEN_8086&DEV_9DF0&SUBSYS_00348086"), nullptr);
    EXPECT_NE(DriverCatalogue::BuiltIn().Find("USB\\VID_18D1&PID_4EE7&REV_0440&MI_01"), nullptr);
}

class DriverRoutesTest : public ::testing::Test {
protected:
    DriverRoutesTest() : store(WebServiceStore::Open(dir.Path() / "store.db")) {
        context = std::make_unique<RouteContext>(RouteContext{
            *store, std::string(RegistrySettings::Definition(RegistryValueId::ReportKey).defaultValue), {}});
        RegisterDriverRoutes(routes, *context);
    }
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
    EXPECT_EQ(offer->version, "20230210.5");
    EXPECT_EQ(offer->downloadUrl, "http://127.0.0.1:18090/drivers/firmware-realtek_20230210-5.deb");
    EXPECT_EQ(offer->infName, "rtw88_8822be");

    const auto unknown = Query("PCI\\VEN_FFFF&DEV_0001");
    ASSERT_EQ(unknown.status, 200);
    EXPECT_FALSE(drivers::DecodeQueryReply(unknown.body));
    EXPECT_EQ(Query("PCI\\VEN_10EC&DEV_B822", false).status, 403);
    EXPECT_EQ(store->RequestsFor(std::string(drivers::kDriverQueryPath)).size(), 3u);
}

TEST_F(DriverRoutesTest, HardwareReportIsDecipheredAndKept) {
    const std::string report = R"([{"HardWareID":"PCI\\VEN_10DE","LocalDesc":"a \"b\""}])";
    WebRequest request;
    request.method = "POST";
    request.path = std::string(drivers::kHardwareReportPath);
    request.body = *drivers::EncipherHardwareReport(report, "9C03B1E7A25F4D6E81B7C4A05D3E92F6");
    EXPECT_EQ(routes.Answer(request).status, 200);
    request.body = *drivers::EncipherHardwareReport(report, "another key");
    EXPECT_EQ(routes.Answer(request).status, 400);

    const auto reports = store->HardwareReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].devices, 1);
    EXPECT_EQ(reports[0].report, report);
}

}  // namespace
}  // namespace tessel::webservice
