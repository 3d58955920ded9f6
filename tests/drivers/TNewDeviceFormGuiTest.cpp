// The new-device notice after a simulated plug: the real driver library over a fixture tree whose
// state file first marks the Wi-Fi card unplugged, then forgets it; the main window's driver side
// scans, starts the watch and shows what the watch reports.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTreeWidget>

#include "core/Clock.h"
#include "drivers/DeviceTypes.h"
#include "drivers/DriverManagement.h"
#include "drivers/DriverQuery.h"
#include "drivers/gui/TDriverNotices.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

// The full instance path of the Wi-Fi card. The state file names it to mark the card absent, and
// the engine id checked later is this path without its last part.
const std::string kWifiInstance = "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00\\0000:03:00.0";

class NewDeviceFormTest : public test::QtApplicationSuite {
protected:
    // Writes a PNG only when TESSEL_SCREENSHOT_DIR is set; otherwise it does nothing.
    void Screenshot(QWidget* widget, const char* name) {
        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            widget->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }
    test::TempDir dir;
};

// A phone row handed straight to the form, without going through the watch or the query service.
THardwareData Phone() {
    THardwareData phone;
    phone.HardwareId = "USB\\VID_18D1&PID_4EE7&REV_0440&MI_01";
    phone.DisplayName = "Google Pixel 7 ADB Interface";
    phone.ServerVersion = "12.0.0";
    phone.ServerDevType = "手机设备";
    phone.DeviceType = DT_USB;
    return phone;
}

TEST_F(NewDeviceFormTest, PluggedDeviceIsListedAndUnpluggingTheLastClosesIt) {
    const auto state = dir.Path() / "state";
    // One tab-separated line: "absent" followed by the card's instance path.
    test::WriteFile(state, "absent\t" + kWifiInstance + "\n");
    test::ScopedEnv root("TESSEL_DRIVER_SYSROOT", test::Fixture("sysfs/driver-devices").string());
    test::ScopedEnv stateFile("TESSEL_DRIVER_STATE", state.string());

    ManualClock clock(true);
    DriverManagement::Setup setup;
    setup.opener = DriverLibrary::PlainOpener(TESSEL_PROGRAM_BUILD_DIR);
    // Only a query whose URL contains B822 gets an offer. Every other query is answered with ret
    // 0, which carries no offer.
    setup.transport = [](const std::string& url) -> std::optional<std::string> {
        if (url.find("B822") == std::string::npos) return EncodeQueryReply(R"({"ret":0})");
        return EncodeQueryReply(R"({"ret":1,"drvitem":[{"driverver":"6.1.0.2","driverdownURL":"http://x/rtw.deb",)"
                                R"("driverdispname":"Realtek RTL8822BE 无线网卡"}]})");
    };
    setup.serviceBase = "http://service";
    setup.clock = &clock;
    DriverManagement drivers(std::move(setup));

    QWidget mainWindow;
    std::optional<DriverScanOutcome> outcome;
    TDriverNotices::Context context;
    context.drivers = &drivers;
    context.mainWindow = &mainWindow;
    context.facts = [] {
        DriverScanFacts facts;
        facts.pciDevices = {{"10EC", "B822", "B02310EC", "Network / Other"},
                            {"8086", "3E0F", "225817AA", "Bridge / Host"}};
        return facts;
    };
    context.scanFinished = [&outcome](const DriverScanOutcome& result) { outcome = result; };
    // An hour between polls keeps the timer out of this test, so the watch runs only when
    // DevicesChanged is called.
    context.pollMilliseconds = 3600 * 1000;
    TDriverNotices notices(std::move(context));

    // The first scan: the card is unplugged, so nothing is known of it.
    ASSERT_TRUE(notices.StartScan());
    ASSERT_TRUE(PumpUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->networkFailed);
    EXPECT_TRUE(outcome->rows.offers.empty());
    // The absent card never reached the engine, so its id is not yet known and will count as new.
    EXPECT_FALSE(drivers.Engine().IsKnownId("PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00"));
    notices.StartWatching();

    // Emptying the file brings the card back. DevicesChanged then starts the watch, and PumpUntil
    // waits for the notice it opens.
    test::WriteFile(state, "");  // the card is plugged in
    notices.DevicesChanged();
    ASSERT_TRUE(PumpUntil([&] { return notices.Notice() != nullptr; }));
    TNewDeviceForm* form = notices.Notice();
    EXPECT_TRUE(form->isVisible());
    auto* grid = form->findChild<QTreeWidget*>("vtDevices");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->topLevelItemCount(), 1);
    // The row text is the offer's driverdispname, a space, the driverver and "版".
    EXPECT_EQ(grid->topLevelItem(0)->text(0).toStdString(), "Realtek RTL8822BE 无线网卡 6.1.0.2版");
    EXPECT_EQ(grid->topLevelItem(0)->text(1).toStdString(), "网卡");

    // A phone arrives while the notice is open: it is appended below.
    form->AddDevices({Phone()});
    ASSERT_EQ(grid->topLevelItemCount(), 2);
    // Column 1 shows the phone's ServerDevType.
    EXPECT_EQ(grid->topLevelItem(1)->text(1).toStdString(), "手机设备");
    EXPECT_EQ(form->windowTitle().toStdString(), "检测到新设备");
    ASSERT_NE(form->findChild<QPushButton*>("btnInstall"), nullptr);
    Screenshot(form, "new-device-form");

    // Ids are matched without regard to case, so the lowercase phone id removes the phone's row.
    form->RemoveDevice("usb\\vid_18d1&pid_4ee7&rev_0440&mi_01");
    EXPECT_EQ(grid->topLevelItemCount(), 1);
    form->RemoveDevice("PCI\\VEN_FFFF&DEV_0000");  // no such row: nothing changes
    EXPECT_TRUE(form->isVisible());
    // Removing the last row closes the notice as rejected. notices drops its pointer only once the
    // event loop has run, hence the PumpUntil.
    form->RemoveDevice("PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    ASSERT_TRUE(PumpUntil([&] { return notices.Notice() == nullptr; }));  // the notice is gone
}

}  // namespace
}  // namespace tessel::drivers
