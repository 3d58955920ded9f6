// The driver page against the web-service stand-in: the fixture machine's Wi-Fi card without its
// firmware is offered a package, and "安装" on its row downloads it through the download engine,
// backs up, installs into a temporary root and checks the device until the row reads "已安装".
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "DriverStandInMachine.h"
#include "core/Clock.h"
#include "drivers/DeviceTypes.h"
#include "drivers/DriverLibrary.h"
#include "drivers/DriverRows.h"
#include "drivers/DriverServiceHttp.h"
#include "drivers/TDriverUpdate.h"
#include "drivers/gui/TDrvUpdateFrame.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

namespace fs = std::filesystem;

// The Wi-Fi card's full hardware id, including its "&REV_00" suffix; the panel search below
// compares each row's HardwareId with it exactly.
constexpr const char* kWifiId = "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00";

// The fixture is inherited, so the temporary folder, the service, the driver library and the
// engine are members that Context() and the test body can use directly.
class DriverPageEndToEnd : public test::QtApplicationSuite, protected test::DriverStandInMachine {
protected:
    // Every path the page may write resolves under the test's temporary folder. Installs run
    // through RunContext(), which targets the temporary root without administrator rights.
    TDrvUpdateFrame::Context Context() {
        TDrvUpdateFrame::Context context;
        context.devices = &library;
        context.programFolder = TESSEL_PROGRAM_BUILD_DIR;
        context.clock = &clock;
        // The trailing "/" matters: the LocalPackage check later expects this folder joined
        // directly with the package file name.
        context.saveDirectory = [this] { return (dir.Path() / "save").string() + "/"; };
        context.unpackRoot = dir.Path() / "unpack";
        context.installContext = [this] { return RunContext(); };
        // Any path reports 2^40 bytes free, so a free-space check can never hold back the
        // download.
        context.freeBytes = [](const std::string&) { return std::uint64_t{1} << 40; };
        context.downloadStatus.read = [](const std::string&) { return kNoDownloadStatus; };
        context.productName = "Tessel";
        DriverBackupTab::Context backup;
        backup.backupFolder = [this] { return dir.Path() / "backups"; };
        backup.enumerator = &library;
        // Backup records come from the same engine that performs the scan.
        backup.makeRecord = [this](const THardwareData& values) { return engine.MakeRecord(values); };
        context.backupTab = backup;
        DriverRestoreTab::Context restore;
        restore.backupFolder = [this] { return dir.Path() / "backups"; };
        restore.locations = Locations();
        context.restoreTab = restore;
        return context;
    }

    ManualClock clock{true};
};

TEST_F(DriverPageEndToEnd, InstallOnTheRowDownloadsInstallsAndChecks) {
    ASSERT_NE(service.Port(), 0) << service.FirstLine();
    TDrvUpdateFrame page(Context());
    page.resize(800, 420);
    page.show();
    // ScanStarted comes before the engine's scan and ScanFinished after it. The rows are built
    // with "/elsewhere/", yet the test still expects the package path under the context's save
    // folder.
    page.ScanStarted();
    engine.Scan();
    ASSERT_FALSE(engine.NetworkFailed());
    DriverScanOutcome outcome;
    outcome.rows = BuildDriverRows(engine.Candidates(), "/elsewhere/");
    page.ScanFinished(outcome);

    TDriverPanel* wifi = nullptr;
    // Each panel's row index is mapped back to its offer to find the Wi-Fi row; if several rows
    // matched, the last one would win.
    for (auto* panel : page.Panels()) {
        const auto* row = page.Model().OfferByIndex(panel->RowIndex());
        if (row != nullptr && row->HardwareId == kWifiId) wifi = panel;
    }
    ASSERT_NE(wifi, nullptr);
    const std::int32_t index = wifi->RowIndex();
    EXPECT_EQ(page.Model().OfferByIndex(index)->LocalPackage, (dir.Path() / "save/rtw88-8822be-firmware.zip").string());
    EXPECT_EQ(wifi->ButtonTexts(), QStringList({QString::fromUtf8("安装")}));
    test::SaveScreenshotIfAsked(page, "driver-page-offer.png");

    wifi->Button(RowButton::Install)->click();
    // Events are pumped until the row reaches kRowInstalled. If it never does, the panel's status
    // text is printed to show where the run stopped.
    ASSERT_TRUE(PumpUntil([&] { return page.Model().OfferByIndex(index)->RowState == kRowInstalled; }))
        << wifi->StatusText().toStdString();
    EXPECT_EQ(wifi->StatusText(), QString::fromUtf8("已安装"));
    // The firmware file is written under the temporary root, following the locations in
    // RunContext().
    EXPECT_TRUE(fs::exists(dir.Path() / "root/lib/firmware/updates/rtw88/rtw8822b_fw.bin"));
    EXPECT_TRUE(fs::exists(dir.Path() / "save/rtw88-8822be-firmware.zip"));
    EXPECT_FALSE(fs::is_empty(dir.Path() / "backups")) << "a backup precedes the install";
    EXPECT_TRUE(PumpUntil([&] { return !page.Busy(); })) << "the next tick sees nothing left to do";
    test::SaveScreenshotIfAsked(page, "driver-page-installed.png");

    // The install's backup is a set the restore tab lists, holding the device as it was.
    page.ShowTab(DriverTab::Restore);
    // Only the Wi-Fi device was installed, so there is exactly one backup set, and it holds one
    // entry.
    ASSERT_EQ(page.RestoreTab()->Sets().size(), 1u);
    ASSERT_EQ(page.RestoreTab()->Sets()[0].Entries.size(), 1u);
    EXPECT_EQ(page.RestoreTab()->Sets()[0].Entries[0].DeviceType, DT_NET) << "saved under the device's own type";
    EXPECT_EQ(page.RestoreTab()->Tree()->topLevelItem(0)->childCount(), 1);
    page.RestoreTab()->Tree()->expandAll();
    test::SaveScreenshotIfAsked(page, "driver-page-restore.png");
    page.ShowTab(DriverTab::Backup);
    // The backup tab finishes its work only while events are pumped, so the test waits for it
    // before taking the screenshot.
    ASSERT_TRUE(PumpUntil([&] { return !page.BackupTab()->Busy(); }));
    test::SaveScreenshotIfAsked(page, "driver-page-backup.png");
}

}  // namespace
}  // namespace tessel::drivers
