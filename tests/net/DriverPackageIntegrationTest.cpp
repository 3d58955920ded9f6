// A driver package from offer to verdict, against the web-service stand-in as a process: the Wi-Fi
// card of the fixture machine (no driver, problem 28) is read through the real driver library,
// the driver service offers it a package, the download engine fetches it into a private folder,
// and the install run backs up, installs into a temporary root and checks the card again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DriverStandInMachine.h"
#include "core/Clock.h"
#include "drivers/DebianPackages.h"
#include "drivers/DebianTestPackage.h"
#include "drivers/DeviceTypes.h"
#include "drivers/DriverBackupSets.h"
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
// The variant whose package brings the firmware as a Debian package.
constexpr const char* kDebianVariantId = "PCI\\VEN_10EC&DEV_B822&SUBSYS_B82410EC&REV_00";
constexpr const char* kFirmwarePackage = "tessel-rtw88-firmware";
const fs::path kPackageSources = fs::path(TESSEL_SOURCE_DIR) / "companions/webservice/driverpackages";

// What a firmware file says of itself: "RTW8822B firmware image <version> (...)".
std::optional<std::string> FirmwareVersion(const fs::path& firmware) {
    std::error_code error;
    if (!fs::is_regular_file(firmware, error)) return std::nullopt;
    const std::string text = test::ReadFile(firmware);
    const std::string prefix = "RTW8822B firmware image ";
    if (text.rfind(prefix, 0) != 0) return std::nullopt;
    const auto end = text.find(' ', prefix.size());
    return text.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
}

// The machine as the kernel sees it once a firmware package is in the root: the driver library
// reads the cards, and the Wi-Fi card runs its driver at the version of the firmware file the root
// holds (that file is the driver's own file); without the file it has no driver, as the library says.
class LoadedFirmware final : public DeviceEnumerator {
public:
    LoadedFirmware(DeviceEnumerator& machine, fs::path firmware)
        : m_machine(machine), m_firmware(std::move(firmware)) {}

    bool EnumDeviceDriversInfo(std::vector<THardwareData>& devices) override {
        if (!m_machine.EnumDeviceDriversInfo(devices)) return false;
        for (auto& device : devices) Load(device);
        return true;
    }
    std::optional<THardwareData> GetDriverInfo(std::string_view classGuid, std::string_view instanceId) override {
        auto device = m_machine.GetDriverInfo("", instanceId);
        if (!device) return device;
        Load(*device);
        if (!classGuid.empty() && device->ClassGuid != classGuid) return std::nullopt;
        return device;
    }

private:
    void Load(THardwareData& device) const {
        if (device.HardwareId != kWifiId) return;
        const auto version = FirmwareVersion(m_firmware);
        if (!version) return;
        device.Problem = 0;
        device.ClassGuid = std::string(DeviceTypeGuid(DT_NET));
        device.Extra2 = "rtw88_8822be";
        device.Version = *version;
        device.InfPath = m_firmware.string();
    }

    DeviceEnumerator& m_machine;
    fs::path m_firmware;
};

class DriverPackageEndToEnd : public ::testing::Test, protected test::DriverStandInMachine {
protected:
    fs::path Firmware() const { return Root() / "lib/firmware/updates/rtw88/rtw8822b_fw.bin"; }
    // Where a firmware package puts the file.
    fs::path PackageFirmware() const { return Root() / "lib/firmware/rtw88/rtw8822b_fw.bin"; }

    // The device is asked about at the service and its one offer, `package` of `kind`, is
    // downloaded through the engine, checked against the size the service announced and unpacked;
    // `install` then has the row, waiting for its install, its queues and the unpacked folder.
    void DownloadOffer(THardwareData device, const char* package, int kind,
                       const std::function<void(TDriverUpdateData&, TDriverQueues&, const fs::path&)>& install) {
        ASSERT_TRUE(engine.QueryDevice(device));
        ASSERT_FALSE(engine.NetworkFailed());
        const auto saveDirectory = dir.Path() / "save";
        fs::create_directories(saveDirectory);
        auto rows = BuildDriverRows({device}, saveDirectory.string() + "/");
        ASSERT_EQ(rows.offers.size(), 1u);
        auto& row = rows.offers[0];
        EXPECT_EQ(row.Kind, kind);
        EXPECT_EQ(row.DownloadUrl, service.Base() + "/drivers/" + package);
        EXPECT_EQ(row.LocalPackage, (saveDirectory / package).string());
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
        EXPECT_EQ(downloaded.filename(), package);
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(downloaded)), row.DriverSize);
        EXPECT_TRUE(DownloadSizeMatches(fs::file_size(downloaded), row.DriverSize));

        ASSERT_EQ(queues.Tick(), std::optional<std::size_t>(0));
        const auto unpacked = UnpackDriverPackage(downloaded, dir.Path() / "unpack");
        ASSERT_TRUE(unpacked.ok) << unpacked.message;
        install(row, queues, unpacked.folder);
    }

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
        InstallRunResult result;
        TDriverUpdateData row;
        ManualClock clock(true);
        ASSERT_NO_FATAL_FAILURE(
            DownloadOffer(device, c.package, 1,  // a device without its driver
                          [&](TDriverUpdateData& waiting, TDriverQueues& queues, const fs::path& folder) {
                              TDriverInstallRun run(library, clock, RunContext());
                              result = run.Run(waiting.Device, folder);
                              queues.OnInstallFinished(0, result.result);
                              row = waiting;
                          }));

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

// The card's firmware came as a Debian package, version 1.0, whose .deb apt's cache still holds.
// The service offers 2.0 as a driver package holding its .deb beside the INF: the install run saves
// 1.0 from the cache, dpkg installs 2.0 and the card runs it; restoring the saved entry takes the
// root back to 1.0 with dpkg.
TEST_F(DriverPackageEndToEnd, DebianPackageInstalledThenRestored) {
    ASSERT_NE(service.Port(), 0) << service.FirstLine();
    if (!test::HasDpkg()) GTEST_SKIP() << "dpkg-deb is not installed: the service has no Debian package driver";
    test::MakeDpkgRoot(Root());
    const std::string oldFirmware = "RTW8822B firmware image 1.0 (the version the machine has)\n";
    const auto oldDeb = test::BuildDebianPackage(dir.Path(), kFirmwarePackage, "1.0",
                                                 {{"lib/firmware/rtw88/rtw8822b_fw.bin", oldFirmware}});
    const DebianPackages packages(Root());
    const auto installedOld = packages.Install(oldDeb);
    ASSERT_TRUE(installedOld.ok) << installedOld.message;
    fs::copy_file(oldDeb, Root() / "var/cache/apt/archives" / oldDeb.filename());

    LoadedFirmware machine(library, PackageFirmware());
    std::vector<THardwareData> devices;
    ASSERT_TRUE(machine.EnumDeviceDriversInfo(devices));
    const auto wifi =
        std::find_if(devices.begin(), devices.end(), [](const THardwareData& d) { return d.HardwareId == kWifiId; });
    ASSERT_NE(wifi, devices.end());
    ASSERT_EQ(wifi->Problem, 0);
    ASSERT_EQ(wifi->Version, "1.0");
    THardwareData device = engine.MakeRecord(*wifi);
    device.HardwareId = kDebianVariantId;

    InstallRunResult result;
    TDriverUpdateData row;
    ManualClock clock(true);
    ASSERT_NO_FATAL_FAILURE(
        DownloadOffer(device, "rtw88-8822be-firmware-deb.zip", 2,  // a newer driver for a working device
                      [&](TDriverUpdateData& waiting, TDriverQueues& queues, const fs::path& folder) {
                          EXPECT_EQ(waiting.Device.ServerVersion, "2.0");
                          // Built from its source tree when the stand-in was built, beside the INF.
                          EXPECT_TRUE(fs::is_regular_file(folder / "rtw88_8822be.inf"));
                          EXPECT_TRUE(fs::is_regular_file(folder / "tessel-rtw88-firmware_2.0_all.deb"));
                          TDriverInstallRun run(machine, clock, RunContext());
                          result = run.Run(waiting.Device, folder);
                          queues.OnInstallFinished(0, result.result);
                          row = waiting;
                      }));

    EXPECT_EQ(result.result, kInstalled) << result.why;
    EXPECT_FALSE(result.rolledBack) << result.why;
    EXPECT_EQ(row.RowState, kRowInstalled);
    ASSERT_TRUE(result.after);
    EXPECT_EQ(result.after->Version, "2.0");
    const auto installed = packages.Installed(kFirmwarePackage);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->version, "2.0");
    EXPECT_EQ(test::ReadFile(PackageFirmware()),
              test::ReadFile(kPackageSources / "rtw88-8822be-firmware-deb/deb-src/lib/firmware/rtw88/rtw8822b_fw.bin"));

    // The backup the run made holds the .deb of 1.0; putting it back is a downgrade with dpkg.
    const auto set = ReadBackupSet(result.backupFolder.parent_path());
    ASSERT_TRUE(set);
    ASSERT_EQ(set->Entries.size(), 1u);
    const auto& entry = set->Entries[0];
    EXPECT_EQ(entry.InstanceId, row.Device.InstanceId);
    EXPECT_EQ(entry.PackageFile, oldDeb.filename().string());
    const auto restored = RestoreBackupEntry(entry, RunContext().install.locations);
    EXPECT_TRUE(restored.ok) << restored.message;
    const auto afterRestore = packages.Installed(kFirmwarePackage);
    ASSERT_TRUE(afterRestore);
    EXPECT_EQ(afterRestore->version, "1.0");
    EXPECT_EQ(test::ReadFile(PackageFirmware()), oldFirmware);
    const auto card = machine.GetDriverInfo("", row.Device.InstanceId);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->Version, "1.0");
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
