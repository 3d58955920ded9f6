// A driver package from offer to verdict, against the web-service stand-in as a process: the Wi-Fi
// card of the fixture machine (no driver, problem 28) is read through the real driver library,
// the driver service offers it a package, the download engine fetches it into a private folder,
// and the install run backs up, installs into a temporary root and checks the card again.
#include <gtest/gtest.h>

#include <algorithm>

#include "WebServiceProcess.h"
#include "core/Clock.h"
#include "drivers/DriverLibrary.h"
#include "drivers/DriverPackage.h"
#include "drivers/DriverRows.h"
#include "drivers/DriverServiceHttp.h"
#include "drivers/TDriverDownloadTasks.h"
#include "drivers/TDriverInstallRun.h"
#include "drivers/TDriverQueues.h"
#include "drivers/TDriverUpdate.h"
#include "net/PDownTestSupport.h"
#include "net/TCommManager2.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWifiId = "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00";
// The catalogue's OEM variant of the same card, whose package binds no driver.
constexpr const char* kVariantId = "PCI\\VEN_10EC&DEV_B822&SUBSYS_B82310EC&REV_00";
const fs::path kPackageSources = fs::path(TESSEL_SOURCE_DIR) / "companions/webservice/driverpackages";

class DriverPackageEndToEnd : public ::testing::Test {
protected:
    DriverPackageEndToEnd()
        : service(dir.Path() / "store.db"),
          sysroot("TESSEL_DRIVER_SYSROOT", test::Fixture("sysfs/driver-devices").string()),
          stateEnv("TESSEL_DRIVER_STATE", (dir.Path() / "state").string()),
          library(DriverLibrary::PlainOpener(TESSEL_PROGRAM_BUILD_DIR)),
          engine(library, HttpDriverQueryTransport(), service.Base()) {
        test::WriteFile(dir.Path() / "state", "");
        DriverScanFacts facts;
        facts.pciDevices = {{"10EC", "B822", "B02310EC", "Network / Other"}};
        engine.SetFacts(facts);
    }

    InstallRunContext RunContext() const {
        InstallRunContext context;
        context.install.locations = {Root(), "6.1.0-18-amd64", "var/lib/tessel/drivers/inf"};
        context.install.hasAdministratorRights = [] { return false; };
        context.install.stateFile = dir.Path() / "state";
        context.backup.locations = context.install.locations;
        context.backupDir = dir.Path() / "backups";
        context.date = "20240102";
        return context;
    }
    fs::path Root() const { return dir.Path() / "root"; }
    fs::path Firmware() const { return Root() / "lib/firmware/updates/rtw88/rtw8822b_fw.bin"; }

    test::TempDir dir;
    test::WebServiceProcess service;
    test::ScopedEnv sysroot;
    test::ScopedEnv stateEnv;
    DriverLibrary library;
    TDriverUpdate engine;
    test::GuiQueue gui;
};

TEST_F(DriverPackageEndToEnd, OfferDownloadBackupInstallAndRecheck) {
    ASSERT_NE(service.Port(), 0) << service.FirstLine();
    struct Case {
        const char* name;
        const char* queriedId;  // the id the service is asked about
        const char* package;
        int result;
        bool rolledBack;
        const char* why;
        int rowState;
    };
    const Case cases[] = {
        {"firmware with its driver", kWifiId, "rtw88-8822be-firmware.zip", kInstalled, false, "installed",
         kRowInstalled},
        {"firmware binding no driver", kVariantId, "rtw88-8822be-firmware-noservice.zip", kInstallFailed, true,
         "安装后设备没有加载驱动，已自动恢复安装前的驱动", kRowInstallFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(dir.Path() / "state", "");
        fs::remove_all(Root());

        // The card as the driver library reads it from the machine tree, asked about at the service.
        std::vector<THardwareData> devices;
        ASSERT_TRUE(library.EnumDeviceDriversInfo(devices));
        const auto wifi = std::find_if(devices.begin(), devices.end(),
                                       [](const THardwareData& d) { return d.HardwareId == kWifiId; });
        ASSERT_NE(wifi, devices.end());
        ASSERT_EQ(wifi->Problem, 28);
        THardwareData device = engine.MakeRecord(*wifi);
        device.HardwareId = c.queriedId;
        ASSERT_TRUE(engine.QueryDevice(device));
        ASSERT_FALSE(engine.NetworkFailed());
        EXPECT_EQ(device.Status, 1);  // a device without its driver
        const auto saveDirectory = dir.Path() / "save";
        fs::create_directories(saveDirectory);
        auto rows = BuildDriverRows({device}, saveDirectory.string() + "/");
        ASSERT_EQ(rows.offers.size(), 1u);
        auto& row = rows.offers[0];
        EXPECT_EQ(row.DownloadUrl, service.Base() + "/drivers/" + c.package);
        EXPECT_EQ(row.LocalPackage, (saveDirectory / c.package).string());
        EXPECT_GT(row.DriverSize, 0);

        // The row's download through the engine, its completion on the "GUI thread".
        TCommManager2 manager(CommManager2Context{TESSEL_PROGRAM_BUILD_DIR, gui.Poster(), {}});
        TDriverQueues* queuesOf = nullptr;
        TDriverDownloadTasks tasks(manager, [&](int task, bool success) {
            for (std::size_t i = 0; i < rows.offers.size(); ++i) {
                if (queuesOf->TaskOf(i) == task) queuesOf->OnDownloadFinished(i, success);
            }
        });
        TDriverQueues queues(rows.offers, tasks, [](const std::string&) { return std::uint64_t{1} << 40; });
        queuesOf = &queues;
        queues.StartDownload(0);
        ASSERT_EQ(row.RowState, kRowDownloading);
        ASSERT_TRUE(gui.RunUntil([&] { return row.RowState != kRowDownloading; }));
        ASSERT_EQ(row.RowState, kRowWaitingInstall);

        // Whole, by the name the service gave, of the size it announced.
        const fs::path downloaded = row.LocalPackage;
        ASSERT_TRUE(fs::is_regular_file(downloaded));
        EXPECT_EQ(downloaded.filename(), c.package);
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(downloaded)), row.DriverSize);
        EXPECT_TRUE(DownloadSizeMatches(fs::file_size(downloaded), row.DriverSize));

        ASSERT_EQ(queues.Tick(), std::optional<std::size_t>(0));
        const auto unpacked = UnpackDriverPackage(downloaded, dir.Path() / "unpack");
        ASSERT_TRUE(unpacked.ok) << unpacked.message;
        ManualClock clock(true);
        TDriverInstallRun run(library, clock, RunContext());
        const auto result = run.Run(row.Device, unpacked.folder);
        queues.OnInstallFinished(0, result.result);

        EXPECT_EQ(result.result, c.result) << result.why;
        EXPECT_EQ(result.rolledBack, c.rolledBack) << result.why;
        EXPECT_NE(result.why.find(c.why), std::string::npos) << result.why;
        EXPECT_EQ(row.RowState, c.rowState);
        EXPECT_TRUE(fs::exists(result.backupFolder)) << "every install is preceded by a backup";
        ASSERT_TRUE(result.after);
        if (c.result == kInstalled) {
            EXPECT_EQ(LookOfRow(row).text, "已安装");
            ASSERT_FALSE(result.log.empty());
            EXPECT_NE(result.log.back().find("安装前问题代码:28 安装后问题代码:0 安装结果：成功"), std::string::npos)
                << result.log.back();
            EXPECT_EQ(clock.TotalWaited(), std::chrono::milliseconds(0));
            EXPECT_EQ(result.after->Problem, 0);
            EXPECT_EQ(result.after->Extra2, "rtw88_8822be");
            EXPECT_EQ(result.after->Version, "20230210.5");
            EXPECT_EQ(test::ReadFile(Firmware()),
                      test::ReadFile(kPackageSources / "rtw88-8822be-firmware/rtw8822b_fw.bin"));
        } else {
            // The card was re-read for the whole re-check before the rollback.
            EXPECT_EQ(clock.TotalWaited(), kRecheckLimit);
            EXPECT_EQ(LookOfRow(row).text.rfind("安装失败", 0), 0u) << LookOfRow(row).text;
            EXPECT_EQ(result.after->Problem, 28);
            EXPECT_FALSE(fs::exists(Firmware()));  // the file the install added is gone again
            EXPECT_EQ(test::ReadFile(dir.Path() / "state"), "");
        }
    }
}

TEST_F(DriverPackageEndToEnd, AScanOffersTheCardItsPackage) {
    ASSERT_NE(service.Port(), 0) << service.FirstLine();
    engine.Scan();
    ASSERT_FALSE(engine.NetworkFailed());
    const auto rows = BuildDriverRows(engine.Candidates(), "/save/");
    const auto wifi = std::find_if(rows.offers.begin(), rows.offers.end(),
                                   [](const TDriverUpdateData& row) { return row.HardwareId == kWifiId; });
    ASSERT_NE(wifi, rows.offers.end());
    EXPECT_EQ(wifi->Kind, 1);
    EXPECT_EQ(wifi->LocalPackage, "/save/rtw88-8822be-firmware.zip");
    EXPECT_EQ(wifi->ServerVersion, "20230210.5");
    EXPECT_EQ(wifi->Device.InfName, "rtw88_8822be.inf");
}

}  // namespace
}  // namespace tessel::drivers

namespace tessel::drivers {
namespace {

// Without the engine every download ends at once with a failure; the row's task is named in it,
// and a completion that arrives after the row tasks have gone is dropped.
TEST(TDriverDownloadTasks, CompletionsNameTheTaskAndOutliveNothing) {
    test::TempDir emptyProgramFolder;
    test::GuiQueue gui;
    TCommManager2 manager(CommManager2Context{emptyProgramFolder.Path(), gui.Poster(), {}});
    std::vector<std::pair<int, bool>> done;
    int first = 0;
    {
        TDriverDownloadTasks tasks(manager, [&](int task, bool success) { done.emplace_back(task, success); });
        first = tasks.AddTask("http://127.0.0.1:1/a.zip", (emptyProgramFolder.Path() / "a.zip").string());
        ASSERT_TRUE(gui.RunUntil([&] { return !done.empty(); }));
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0], std::make_pair(first, false));

        tasks.AddTask("http://127.0.0.1:1/b.zip", (emptyProgramFolder.Path() / "b.zip").string());
        manager.WaitForCommands();
    }
    gui.RunPending();
    EXPECT_EQ(done.size(), 1u);
}

}  // namespace
}  // namespace tessel::drivers
