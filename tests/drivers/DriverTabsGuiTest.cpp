// The driver page's backup and restore tabs: the fixture machine read through the real driver
// library (the drivers of two devices installed by the state file, their module files in a
// temporary root), backed up into a temporary backup folder, listed, restored and deleted; the
// tree's tick states, the free-space refusal and the display-driver restore.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QTreeWidget>

#include "drivers/DeviceTypes.h"
#include "drivers/DisplayRecovery.h"
#include "drivers/DriverLibrary.h"
#include "drivers/DriverTestDevices.h"
#include "drivers/TDrivers.h"
#include "drivers/gui/DriverBackupTab.h"
#include "drivers/gui/DriverProgressForm.h"
#include "drivers/gui/DriverRestoreTab.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

namespace fs = std::filesystem;
// The shared test helpers; "test" here is the driver tests' own fakes.
namespace support = ::tessel::test;

// Kernel release used as the directory under lib/modules and as the second backup location in both
// contexts.
constexpr const char* kRelease = "6.1.0-18-amd64";

// The driver library as the program has it, with the module files it names moved below a
// temporary root, where the test puts them.
class RootedLibrary final : public DeviceEnumerator {
public:
    // Opens the program's own driver library from the build directory. All device data comes from
    // it; this class only rewrites InfPath.
    explicit RootedLibrary(fs::path root)
        : m_library(DriverLibrary::PlainOpener(TESSEL_PROGRAM_BUILD_DIR)), m_root(std::move(root)) {}

    // Returns the library's result unchanged, after moving every listed device's InfPath below the
    // temporary root.
    bool EnumDeviceDriversInfo(std::vector<THardwareData>& devices) override {
        const bool ok = m_library.EnumDeviceDriversInfo(devices);
        for (auto& device : devices) Rebase(device);
        return ok;
    }
    std::optional<THardwareData> GetDriverInfo(std::string_view classGuid, std::string_view instanceId) override {
        auto device = m_library.GetDriverInfo(classGuid, instanceId);
        if (device) Rebase(*device);
        return device;
    }

private:
    // Only absolute paths are moved. relative_path drops the leading root, so "/lib/modules/x.ko"
    // becomes root/"lib/modules/x.ko". Empty and relative paths are left as they are.
    void Rebase(THardwareData& device) const {
        const fs::path inf(device.InfPath);
        if (inf.is_absolute()) device.InfPath = (m_root / inf.relative_path()).string();
    }

    DriverLibrary m_library;
    fs::path m_root;
};

// One inform call as the tabs made it, kept so tests can check titles and texts in order.
struct Informed {
    std::string title;
    std::string text;
};

// Puts the source root and the backup folder in one temporary directory. It routes every message
// and question from the tabs into member vectors, so tests assert on them and answer questions
// when they choose.
class DriverTabsTest : public support::QtApplicationSuite {
protected:
    fs::path Root() const { return dir / "root"; }
    fs::path Backups() const { return dir / "backups"; }

    // The reported free space is 2^40 bytes, so a backup is never refused unless a test replaces
    // freeBytes. The fixed day makes the first set's folder "20240102_0".
    DriverBackupTab::Context BackupContextFor(DeviceEnumerator& enumerator) {
        DriverBackupTab::Context context;
        context.backupFolder = [this] { return Backups(); };
        // These are the same three locations that RestoreContext uses, so a restore writes files
        // back where the backup took them from.
        context.backup.locations = {Root(), kRelease, "var/lib/tessel/drivers/inf"};
        context.enumerator = &enumerator;
        context.freeBytes = [](const fs::path&) { return std::optional<std::uint64_t>(std::uint64_t{1} << 40); };
        context.today = [] { return std::string("20240102"); };
        context.inform = [this](std::string_view title, std::string_view text) {
            informed.push_back({std::string(title), std::string(text)});
        };
        return context;
    }
    DriverRestoreTab::Context RestoreContext() {
        DriverRestoreTab::Context context;
        context.backupFolder = [this] { return Backups(); };
        context.locations = {Root(), kRelease, "var/lib/tessel/drivers/inf"};
        context.restoring = &restoring;
        context.inform = [this](std::string_view title, std::string_view text) {
            informed.push_back({std::string(title), std::string(text)});
        };
        // The question is not answered here. The callback is kept in pendingAnswer, and the
        // deletion waits until the test calls it.
        context.ask = [this](std::string_view text, std::function<void(bool)> answered) {
            asked.emplace_back(text);
            pendingAnswer = std::move(answered);
        };
        // Counts successful display restores. The failure cases below check that the count does
        // not move.
        context.displayRestored = [this] { ++displayRestored; };
        return context;
    }

    support::TempDir dir;
    std::vector<Informed> informed;
    std::vector<std::string> asked;
    std::function<void(bool)> pendingAnswer;
    // The restore tab gets this flag's address, and the tests check that it is false once a
    // restore has ended.
    std::atomic<bool> restoring{false};
    int displayRestored = 0;
};

// Compares column 0 of each direct child and returns the first match, or nullptr. Deeper levels
// are not searched.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const std::string& text) {
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == QString::fromStdString(text)) return parent->child(i);
    }
    return nullptr;
}

// Finds a button by object name and returns nullptr if the tab has none with that name.
QPushButton* Button(QWidget& tab, const char* name) {
    return tab.findChild<QPushButton*>(name);
}

TEST_F(DriverTabsTest, FixtureMachineIsBackedUpListedRestoredAndDeleted) {
    // Points the library at a fixture device tree, and at a state file that starts empty, so the
    // first read has no installed drivers.
    support::ScopedEnv sysroot("TESSEL_DRIVER_SYSROOT", support::Fixture("sysfs/driver-devices").string());
    const auto state = dir / "state";
    support::ScopedEnv stateFile("TESSEL_DRIVER_STATE", state.string());
    support::WriteFile(state, "");
    RootedLibrary library(Root());

    // The Wi-Fi card and the host bridge get installed drivers, but only the card's module has a
    // file; the codec keeps the kernel's own driver. So the card is the one candidate.
    std::vector<THardwareData> before;
    // The first read only gives the instance ids of the two devices, found by their bus address in
    // DevId.
    ASSERT_TRUE(library.EnumDeviceDriversInfo(before));
    const auto instanceAt = [&](std::string_view devId) {
        for (const auto& device : before) {
            if (device.DevId.find(devId) != std::string::npos) return device.InstanceId;
        }
        return std::string();
    };
    const std::string wifi = instanceAt("0000:03:00.0");
    const std::string bridge = instanceAt("0000:00:00.0");
    ASSERT_FALSE(wifi.empty());
    ASSERT_FALSE(bridge.empty());
    // Each state line holds "bind", an instance id, a module name and a version, tab-separated.
    // This binds the bridge to rtw88_pci and the card to rtw88_8822be.
    support::WriteFile(state, "bind\t" + bridge + "\trtw88_pci\t2.0.1\nbind\t" + wifi + "\trtw88_8822be\t6.1.0.2\n");
    const fs::path modules = Root() / "lib/modules" / kRelease / "kernel/drivers/net/wireless/realtek/rtw88";
    fs::create_directories(modules);
    // The card's module is 3000 bytes. The backup copy and every size column checked later rely on
    // that count.
    support::WriteFile(modules / "rtw88_8822be.ko.xz", std::string(3000, 'w'));
    fs::create_directories(Root() / "lib/modules" / kRelease / "kernel/sound/pci/hda");
    support::WriteFile(Root() / "lib/modules" / kRelease / "kernel/sound/pci/hda/snd-hda-codec-realtek.ko.xz", "c");

    auto backupContext = BackupContextFor(library);
    // A TDrivers with an empty PCI list, used here only to build records for the backup tab.
    const TDrivers records(library, {});
    backupContext.makeRecord = [&records](const THardwareData& values) { return records.MakeRecord(values); };
    DriverBackupTab backupTab(backupContext);
    DriverRestoreTab restoreTab(RestoreContext());
    // Without this connection the restore tab would not list the new set after a backup.
    QObject::connect(&backupTab, &DriverBackupTab::BackupFinished, &restoreTab, &DriverRestoreTab::Reload);
    backupTab.resize(800, 420);
    restoreTab.resize(800, 420);
    backupTab.show();
    restoreTab.Reload();
    // With no sets yet, the empty panel is shown.
    EXPECT_EQ(restoreTab.findChild<QStackedLayout*>()->currentWidget(), restoreTab.EmptyPanel());

    // The first visit reads the devices behind the progress form.
    backupTab.Activate();
    // Activate reads the devices on a worker. Busy stays true, and the progress form stays up,
    // until the read ends.
    ASSERT_TRUE(backupTab.Busy());
    QPointer<DriverProgressForm> refreshForm = backupTab.ProgressForm();
    ASSERT_NE(refreshForm, nullptr);
    EXPECT_TRUE(refreshForm->isVisible());
    EXPECT_EQ(refreshForm->windowTitle(), QString::fromUtf8("正在刷新设备驱动信息"));
    EXPECT_EQ(refreshForm->findChild<QLabel*>("lblText")->text(),
              QString::fromUtf8("Tessel正在刷新设备驱动信息，请稍候..."));
    ASSERT_TRUE(PumpUntil([&] { return !backupTab.Busy(); }));
    // When the read ends, the form has been deleted or hidden.
    EXPECT_TRUE(refreshForm.isNull() || !refreshForm->isVisible());

    // Level 1: the type; level 2: the device; level 3: version and date, the label bold.
    const auto& candidates = backupTab.Candidates();
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].InstanceId, wifi);
    QTreeWidget* tree = backupTab.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // One top-level node per device type; here only the network type.
    EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), DeviceTypeName(DT_NET));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    QTreeWidgetItem* wifiItem = tree->topLevelItem(0)->child(0);
    EXPECT_EQ(wifiItem->text(0).toStdString(), candidates[0].DriverDes);
    ASSERT_EQ(wifiItem->childCount(), 2);
    EXPECT_EQ(wifiItem->child(0)->text(0), QString::fromUtf8("版本"));
    EXPECT_EQ(wifiItem->child(0)->text(1), QString::fromUtf8("6.1.0.2"));
    EXPECT_EQ(wifiItem->child(1)->text(0), QString::fromUtf8("发布日期"));
    EXPECT_EQ(wifiItem->child(1)->text(1), QString::fromUtf8("2024-02-01"));
    EXPECT_TRUE(wifiItem->child(0)->font(0).bold());
    // The detail rows carry no check box.
    EXPECT_FALSE(wifiItem->child(0)->flags() & Qt::ItemIsUserCheckable);

    // "选择全部" / "取消选择" tick and untick everything and switch the backup button.
    QPushButton* backupButton = Button(backupTab, "btnBackup");
    // Nothing is ticked yet, so backup is disabled.
    EXPECT_FALSE(backupButton->isEnabled());
    Button(backupTab, "btnSelectAll")->click();
    EXPECT_TRUE(backupButton->isEnabled());
    EXPECT_EQ(backupTab.TickedDevices().size(), 1u);
    Button(backupTab, "btnSelectNone")->click();
    EXPECT_FALSE(backupButton->isEnabled());
    EXPECT_TRUE(backupTab.TickedDevices().empty());
    // Unticking everything also clears the type node.
    EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
    Button(backupTab, "btnSelectAll")->click();

    // The backup: the progress form counts, then the set is written and the restore tab lists it.
    backupButton->click();
    ASSERT_TRUE(backupTab.Busy());
    EXPECT_FALSE(backupButton->isEnabled());
    // The count text shows one driver in all, and the first being backed up.
    EXPECT_EQ(backupTab.ProgressForm()->CountText(), QString::fromUtf8("共计1个驱动需要备份，正在备份第1个驱动。"));
    ASSERT_TRUE(PumpUntil([&] { return !backupTab.Busy(); }));
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0].title, kBackupDoneTitle);
    EXPECT_EQ(informed[0].text, kBackupDoneText);
    // The set's folder is named from today's date plus "_0".
    const fs::path set = Backups() / "20240102_0";
    // The module is copied under a folder named by DeviceFolderName from the device description.
    EXPECT_EQ(support::ReadFile(set / DeviceFolderName(candidates[0].DriverDes) / "rtw88_8822be.ko.xz"),
              std::string(3000, 'w'));

    ASSERT_EQ(restoreTab.Sets().size(), 1u);
    EXPECT_EQ(restoreTab.findChild<QStackedLayout*>()->currentWidget(), restoreTab.Tree());
    QTreeWidgetItem* setItem = restoreTab.Tree()->topLevelItem(0);
    EXPECT_EQ(setItem->text(0), QString::fromUtf8("20240102_0"));
    // The set's date column is checked only for the YYYY-MM-DD shape.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(setItem->text(1)).hasMatch())
        << setItem->text(1).toStdString();
    EXPECT_EQ(setItem->text(2), QString::fromUtf8("Linux 64位"));
    // Both the set and its one entry show the size of the 3000-byte module.
    EXPECT_EQ(setItem->text(3).toStdString(), ShortSizeText(3000));
    ASSERT_EQ(setItem->childCount(), 1);
    QTreeWidgetItem* wifiEntry = ChildNamed(setItem, candidates[0].DriverDes);
    ASSERT_NE(wifiEntry, nullptr);
    EXPECT_EQ(wifiEntry->text(1), QString());
    EXPECT_EQ(wifiEntry->text(2).toStdString(), DeviceTypeName(DT_NET));
    EXPECT_EQ(wifiEntry->text(3).toStdString(), ShortSizeText(3000));

    // The restore buttons need a ticked entry; the Wi-Fi card's module comes back from the set.
    QPushButton* restoreButton = Button(restoreTab, "btnRestore");
    QPushButton* deleteButton = Button(restoreTab, "btnDelete");
    EXPECT_FALSE(restoreButton->isEnabled());
    EXPECT_FALSE(deleteButton->isEnabled());
    wifiEntry->setCheckState(0, Qt::Checked);
    // A set whose only entry is ticked is itself fully ticked.
    EXPECT_EQ(setItem->checkState(0), Qt::Checked);  // its only entry
    EXPECT_TRUE(restoreButton->isEnabled());
    // Overwrites the installed module, so the restore can be seen by comparing bytes.
    support::WriteFile(modules / "rtw88_8822be.ko.xz", "a broken update");
    restoreButton->click();
    ASSERT_TRUE(restoreTab.Busy());
    EXPECT_EQ(restoreTab.ProgressForm()->CountText(), QString::fromUtf8("共计1个驱动需要恢复，正在恢复第1个驱动。"));
    ASSERT_TRUE(PumpUntil([&] { return !restoreTab.Busy(); }));
    EXPECT_FALSE(restoring);
    EXPECT_EQ(support::ReadFile(modules / "rtw88_8822be.ko.xz"), std::string(3000, 'w'));
    ASSERT_EQ(informed.size(), 2u);
    EXPECT_EQ(informed[1].title, kRestoreDoneTitle);
    EXPECT_EQ(informed[1].text, kRestoreDoneText);

    // Delete, after the question: "no" keeps the set; "yes" on the whole set removes it, and the
    // empty panel covers the tree.
    restoreTab.Tree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(restoreTab.TickedEntries().size(), 1u);
    deleteButton->click();
    ASSERT_EQ(asked, std::vector<std::string>{kDeleteQuestion});
    // Answering no leaves the set on disk and reports nothing.
    pendingAnswer(false);
    EXPECT_TRUE(fs::exists(set));
    EXPECT_EQ(informed.size(), 2u);
    deleteButton->click();
    ASSERT_EQ(asked.size(), 2u);
    pendingAnswer(true);
    EXPECT_FALSE(fs::exists(set));
    // Only the set is deleted; the backup folder itself remains.
    EXPECT_TRUE(fs::exists(Backups()));
    EXPECT_TRUE(restoreTab.Sets().empty());
    EXPECT_EQ(restoreTab.findChild<QStackedLayout*>()->currentWidget(), restoreTab.EmptyPanel());
    EXPECT_FALSE(deleteButton->isEnabled());
    ASSERT_EQ(informed.size(), 3u);
    EXPECT_EQ(informed[2].text, kDeleteDoneText);
}

// Devices of the fake enumerator whose module files lie in the temporary root.
THardwareData ModuleDevice(const fs::path& root, const std::string& des, std::uint8_t type, std::size_t bytes) {
    // Builds a device whose InfPath names a module file of the given size under
    // root/lib/modules/<release>. The tests' byte sums add up from these sizes. For the
    // description "Lan" the ids become "PCI\\Lan\\1" and "PCI\\VEN_1234&DEV_Lan".
    THardwareData device;
    device.DriverDes = des;
    device.InstanceId = "PCI\\" + des + "\\1";
    device.HardwareId = "PCI\\VEN_1234&DEV_" + des;
    device.DeviceType = type;
    device.Version = "1.0";
    device.Date = "2024-01-01";
    device.Provider = "Vendor";
    device.Extra2 = des;
    const fs::path module = root / "lib/modules" / kRelease / (des + ".ko");
    fs::create_directories(module.parent_path());
    support::WriteFile(module, std::string(bytes, 'm'));
    device.InfPath = module.string();
    return device;
}

// Device descriptions, used as tree labels and set entry names.
constexpr const char* kLanA = "Intel(R) Ethernet Connection I219-V";
constexpr const char* kLanB = "Realtek PCIe GbE Family Controller";
constexpr const char* kGpu = "NVIDIA GeForce GTX 1050 Ti";

TEST_F(DriverTabsTest, TypeNodesAreTriStateAndABackupNeedsRoom) {
    test::FakeEnumerator enumerator;
    auto microsoft = ModuleDevice(Root(), "InBox", DT_NET, 10);
    // The device with this Provider value is not a candidate, so only three of the four devices
    // are listed.
    microsoft.Provider = "Microsoft";
    const std::vector<THardwareData> inventory = {ModuleDevice(Root(), kLanA, DT_NET, 100),
                                                  ModuleDevice(Root(), kGpu, DT_DISPLAY, 200), microsoft,
                                                  ModuleDevice(Root(), kLanB, DT_NET, 300)};
    // 599 is one byte less than the 100 + 200 + 300 bytes of the three candidates' modules.
    std::optional<std::uint64_t> free = 599;
    auto context = BackupContextFor(enumerator);
    context.freeBytes = [&free](const fs::path&) { return free; };
    DriverBackupTab tab(context);
    // An inventory given before Activate is used as it is, so the enumerator is never called.
    tab.SetInventory(inventory);
    tab.Activate();
    EXPECT_FALSE(tab.Busy());  // the scan's inventory is used: nothing is read again
    EXPECT_EQ(enumerator.Enumerations(), 0);

    QTreeWidget* tree = tab.Tree();
    // Two type nodes, network before display, with the network devices in inventory order below.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* net = tree->topLevelItem(0);
    EXPECT_EQ(net->text(0).toStdString(), DeviceTypeName(DT_NET));
    EXPECT_EQ(tree->topLevelItem(1)->text(0).toStdString(), DeviceTypeName(DT_DISPLAY));
    ASSERT_EQ(net->childCount(), 2);  // the maker's own driver is no candidate
    EXPECT_EQ(net->child(0)->text(0), QString::fromUtf8(kLanA));
    EXPECT_EQ(net->child(1)->text(0), QString::fromUtf8(kLanB));

    struct Step {
        QTreeWidgetItem* item;
        Qt::CheckState set;
        Qt::CheckState net;
        Qt::CheckState lanA;
        Qt::CheckState lanB;
    };
    // Each step sets one item's state, then gives the expected states of the network node and both
    // devices. Ticking one child leaves the node partly ticked, ticking both ticks it fully, and
    // setting the node sets every child.
    const Step steps[] = {
        {net->child(0), Qt::Checked, Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked},
        {net->child(1), Qt::Checked, Qt::Checked, Qt::Checked, Qt::Checked},
        {net, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked},
        {net, Qt::Checked, Qt::Checked, Qt::Checked, Qt::Checked},
        {net->child(1), Qt::Unchecked, Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].item->setCheckState(0, steps[i].set);
        EXPECT_EQ(net->checkState(0), steps[i].net) << i;
        EXPECT_EQ(net->child(0)->checkState(0), steps[i].lanA) << i;
        EXPECT_EQ(net->child(1)->checkState(0), steps[i].lanB) << i;
    }

    // An installation disables the actions, and its end gives them back.
    QPushButton* backupButton = Button(tab, "btnBackup");
    QPushButton* refresh = Button(tab, "lnkRefresh");
    EXPECT_TRUE(backupButton->isEnabled());
    // While an installation runs, backup and refresh are disabled, but select-all stays enabled.
    tab.SetInstallRunning(true);
    EXPECT_FALSE(backupButton->isEnabled());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_TRUE(Button(tab, "btnSelectAll")->isEnabled());
    tab.SetInstallRunning(false);
    EXPECT_TRUE(backupButton->isEnabled());

    // Three devices need 600 bytes: one byte short is refused, with nothing written.
    Button(tab, "btnSelectAll")->click();
    backupButton->click();
    EXPECT_FALSE(tab.Busy());
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0].title, kNoSpaceTitle);
    EXPECT_EQ(informed[0].text, kNoSpaceText);
    // The refusal comes before anything is written, so no set folder exists.
    EXPECT_FALSE(fs::exists(Backups() / "20240102_0"));
    free = 600;
    backupButton->click();
    ASSERT_TRUE(tab.Busy());
    ASSERT_TRUE(PumpUntil([&] { return !tab.Busy(); }));
    // The entries are grouped by type: both network drivers first, then the display driver,
    // although the inventory listed the display device second.
    const auto written = ReadBackupSet(Backups() / "20240102_0");
    ASSERT_TRUE(written);
    ASSERT_EQ(written->Entries.size(), 3u);
    EXPECT_EQ(written->Entries[0].DriverDes, kLanA);
    EXPECT_EQ(written->Entries[1].DriverDes, kLanB);
    EXPECT_EQ(written->Entries[2].DriverDes, kGpu);
    tab.resize(800, 420);
    support::SaveScreenshotIfAsked(tab, "tabs-backup.png");
    {
        DriverRestoreTab restoreTab(RestoreContext());
        restoreTab.resize(800, 420);
        restoreTab.Reload();
        ASSERT_EQ(restoreTab.Sets().size(), 1u);
        // Ticking one of the set's three entries leaves the set partly ticked.
        restoreTab.Tree()->topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);
        EXPECT_EQ(restoreTab.Tree()->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
        support::SaveScreenshotIfAsked(restoreTab, "tabs-restore.png");
    }

    // "刷新" reads the devices again and rebuilds the tree from them.
    enumerator.Set({ModuleDevice(Root(), kGpu, DT_DISPLAY, 200)});
    refresh->click();
    ASSERT_TRUE(tab.Busy());
    ASSERT_TRUE(PumpUntil([&] { return !tab.Busy(); }));
    EXPECT_EQ(enumerator.Enumerations(), 1);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QString::fromUtf8(kGpu));
    EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(backupButton->isEnabled());
}

TEST_F(DriverTabsTest, DisplayRecoveryRestoresTheNewestDisplayBackup) {
    const auto gpu = ModuleDevice(Root(), kGpu, DT_DISPLAY, 200);
    const auto module = gpu.InfPath;
    BackupContext backup;
    backup.locations = {Root(), kRelease, "var/lib/tessel/drivers/inf"};
    // Backs up both devices straight into one set, without the tab, so the set holds a display
    // entry and a network entry.
    ASSERT_TRUE(TDriverBackup(gpu, Backups() / "20240102_0", backup).Backup().written);
    const auto lan = ModuleDevice(Root(), "Lan", DT_NET, 50);
    ASSERT_TRUE(TDriverBackup(lan, Backups() / "20240102_0", backup).Backup().written);

    DriverRestoreTab tab(RestoreContext());
    tab.Reload();
    // Finds the set entry for the display device by its instance id.
    const auto entry = FindDisplayBackup(tab.Sets(), gpu.InstanceId);
    ASSERT_TRUE(entry);
    support::WriteFile(module, "a driver that left the screen at 640 pixels");
    // A display restore uses its own progress text but the usual count line.
    tab.RestoreDisplayEntry(*entry);
    ASSERT_TRUE(tab.Busy());
    EXPECT_EQ(tab.ProgressForm()->findChild<QLabel*>("lblText")->text(),
              QString::fromUtf8("正在恢复已备份的显卡驱动，请稍候..."));
    EXPECT_EQ(tab.ProgressForm()->CountText(), QString::fromUtf8("共计1个驱动需要恢复，正在恢复第1个驱动。"));
    ASSERT_TRUE(PumpUntil([&] { return !tab.Busy(); }));
    EXPECT_EQ(displayRestored, 1);
    // A successful display restore calls displayRestored and shows no message.
    EXPECT_TRUE(informed.empty());  // the page asks about the restart instead
    EXPECT_EQ(support::ReadFile(module), std::string(200, 'm'));

    // An entry that cannot be put back (a folder stands where its file goes) is not reported as
    // restored.
    fs::remove(lan.InfPath);
    // A directory where the module file belongs makes this entry's restore fail.
    fs::create_directories(lan.InfPath);
    tab.Reload();
    QTreeWidgetItem* lanEntry = ChildNamed(tab.Tree()->topLevelItem(0), "Lan");
    ASSERT_NE(lanEntry, nullptr);
    lanEntry->setCheckState(0, Qt::Checked);
    Button(tab, "btnRestore")->click();
    ASSERT_TRUE(PumpUntil([&] { return !tab.Busy(); }));
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0].title, kRestoreFailedTitle);
    // The failure message names the entry that could not be put back.
    EXPECT_NE(informed[0].text.find("Lan"), std::string::npos) << informed[0].text;
    // The network entry's failure does not count as a display restore.
    EXPECT_EQ(displayRestored, 1);

    // A display driver that could not be put back asks no restart question.
    fs::remove(module);
    // The same obstacle now blocks the display module, so the restore fails.
    fs::create_directories(module);
    tab.RestoreDisplayEntry(*entry);
    ASSERT_TRUE(PumpUntil([&] { return !tab.Busy(); }));
    // The count stays at one, and only the failure message is added.
    EXPECT_EQ(displayRestored, 1);
    ASSERT_EQ(informed.size(), 2u);
    EXPECT_EQ(informed[1].title, kRestoreFailedTitle);
}

TEST_F(DriverTabsTest, ProgressFormCountsAndOnlyItsOwnerClosesIt) {
    QWidget page;
    page.show();
    // The count line is a format with two %d fields, filled with the total and the current item
    // number. The total here is 3.
    auto* form = new DriverProgressForm(QString::fromUtf8("正在备份选中的驱动，请稍候..."), QString(),
                                        QString::fromUtf8("共计%d个驱动需要备份，正在备份第%d个驱动。"), 3, &page);
    QPointer<DriverProgressForm> watched(form);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->open();
    EXPECT_EQ(form->windowModality(), Qt::WindowModal);
    const std::pair<int, const char*> steps[] = {
        {0, "共计3个驱动需要备份，正在备份第2个驱动。"},
        {1, "共计3个驱动需要备份，正在备份第3个驱动。"},
        {2, "共计3个驱动需要备份，正在备份第3个驱动。"},
    };
    // After ItemDone(index) the line shows item index + 2, capped at the total: 0 gives 2, while 1
    // and 2 both give 3.
    for (const auto& [index, text] : steps) {
        form->ItemDone(index);
        EXPECT_EQ(form->CountText(), QString::fromUtf8(text)) << index;
    }
    support::SaveScreenshotIfAsked(*form, "tabs-progress.png");
    // A rejected form stays open while the work runs; only Finish closes it.
    form->reject();  // Escape while the work runs
    EXPECT_TRUE(form->isVisible());
    form->Finish();
    // The close on Finish deletes the form, since WA_DeleteOnClose is set, so the QPointer becomes
    // null.
    ASSERT_TRUE(PumpUntil([&] { return watched.isNull(); }));
}

// An enumerator that holds the refresh until the test lets it go.
class HeldEnumerator final : public DeviceEnumerator {
public:
    // Marks entry, then blocks until Release is called. It returns an empty device list, and sets
    // returned only after the wait is over.
    bool EnumDeviceDriversInfo(std::vector<THardwareData>& devices) override {
        entered = true;
        std::unique_lock lock(mutex);
        // The wait checks let under the mutex, so a Release that comes before the wait is not
        // missed.
        released.wait(lock, [this] { return let; });
        devices.clear();
        returned = true;
        return true;
    }
    std::optional<THardwareData> GetDriverInfo(std::string_view, std::string_view) override { return std::nullopt; }
    // Sets let under the same mutex before waking the waiter.
    void Release() {
        std::lock_guard lock(mutex);
        let = true;
        released.notify_all();
    }

    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};

private:
    std::mutex mutex;
    std::condition_variable released;
    bool let = false;
};

TEST_F(DriverTabsTest, ATabDestroyedDuringItsRefreshJoinsTheWorker) {
    HeldEnumerator enumerator;
    auto tab = std::make_unique<DriverBackupTab>(BackupContextFor(enumerator));
    tab->show();
    tab->Activate();
    ASSERT_TRUE(PumpUntil([&] { return enumerator.entered.load(); }));
    // The release runs on another thread, because the main thread is blocked in reset until the
    // worker returns.
    std::thread releaser([&] { enumerator.Release(); });
    tab.reset();  // returns only once the worker has
    // The destructor waited for the worker, so the enumerator had already returned.
    EXPECT_TRUE(enumerator.returned);
    releaser.join();
    // Lets the worker's queued call run after the tab is gone.
    QApplication::processEvents();  // the worker's last call finds no tab
}

}  // namespace
}  // namespace tessel::drivers
