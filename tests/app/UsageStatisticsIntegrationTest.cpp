// The statistics as the web-service stand-in receives them: the real readers, the real
// Orvexverify.dll of the build, and the stand-in's SQLite file read back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/MachineIdentity.h"
#include "app/UsageStatistics.h"
#include "net/WebServiceProcess.h"
#include "support/TestSupport.h"
#include "webservice/WebServiceStore.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

TEST(UsageStatisticsIntegration, MachineIdComesFromTheCompanionLibrary) {
    // The id read from the build folder must be 32 uppercase hex digits and the same on a second
    // read.
    const std::string id = ReadMachineId(TESSEL_PROGRAM_BUILD_DIR);
    ASSERT_EQ(id.size(), 32u) << "Orvexverify.dll in " << TESSEL_PROGRAM_BUILD_DIR;
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    EXPECT_EQ(ReadMachineId(TESSEL_PROGRAM_BUILD_DIR), id);  // stable
}

TEST(UsageStatisticsIntegration, PingsAndDiskReportReachTheStandIn) {
    test::TempDir dir;
    const auto database = dir / "webservice.db";
    // The service keeps what it receives in this SQLite file, which is read back after it stops.
    test::WebServiceProcess service(database);
    ASSERT_GT(service.Port(), 0) << service.FirstLine();

    // The pid holds "&", "#" and spaces; the ping's pid parameter must come back whole.
    MachineIdentity identity{"Maker & Sons #2", "", ReadMachineId(TESSEL_PROGRAM_BUILD_DIR)};
    {
        UsageStatistics::Context context;
        context.identity = identity;
        context.programVersion = "1.2.3.4";
        context.statisticsServer = service.Base();
        context.statisticsCollector = service.Base();
        context.reportKey = "9C03B1E7A25F4D6E81B7C4A05D3E92F6";
        UsageStatistics statistics(std::move(context));
        statistics.SendStatPing("open", "p_main");
        // The seven numbers appear in order as p0 to p6; 6,000,000,000 is above the 32-bit range
        // and must print in full.
        statistics.SendDiskReport({7, 0, 0, 0, 0, 3, 6'000'000'000ULL});
        // The session ends after the answers: wait until both are kept, then let it cancel nothing.
        for (int i = 0; i < 300; ++i) {
            auto store = webservice::WebServiceStore::Open(database);
            if (store && !store->RequestsFor("/url2").empty() && !store->RequestsFor("/disk.php").empty()) break;
            std::this_thread::sleep_for(20ms);
        }
    }
    // The service must exit with 0 before its database is read for the final checks.
    EXPECT_EQ(service.Terminate(), 0);

    auto store = webservice::WebServiceStore::Open(database);
    ASSERT_TRUE(store);
    const auto pings = store->RequestsFor("/url2");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].Parameter("pid"), "Maker & Sons #2");
    EXPECT_EQ(pings[0].Parameter("action"), "p_main");
    EXPECT_EQ(pings[0].Parameter("mid"), identity.machineId);
    const auto disks = store->RequestsFor("/disk.php");
    ASSERT_EQ(disks.size(), 1u);
    // The stored body holds the pid exactly as given, "&" included, with the machine id last.
    EXPECT_EQ(disks[0].body,
              "pid=Maker & Sons #2&p0=7&p1=0&p2=0&p3=0&p4=0&p5=3&p6=6000000000&mid=" + identity.machineId);
}

}  // namespace
}  // namespace tessel
