// The driver helper: its request and verdict as both sides write and read them, the install
// thread handing a real-root install to it (through a fake runner: nothing is started), and the
// helper's own work against a temporary root with the fixture machine's driver library.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "core/Clock.h"
#include "drivers/DriverFixtureMachine.h"
#include "drivers/DriverHelperProtocol.h"
#include "drivers/DriverHelperRun.h"
#include "drivers/DriverInstaller.h"
#include "drivers/TDriverInstallThread.h"
#include "drivers/TDriverQueues.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

namespace fs = std::filesystem;

// Fills every field with a value the parser accepts once `package` exists, so each test can change
// one field and blame any refusal on that change alone. The date has eight digits, the class is a
// braced GUID, and the type of 4 lies inside the range that the refusal cases bound: 256 and -1
// are refused, 255 parses.
DriverHelperRequest GoodRequest(const fs::path& package) {
    DriverHelperRequest request;
    request.package = package;
    request.instanceId = "PCI\\VEN_10EC&DEV_B822&SUBSYS_B02310EC&REV_00\\0000:03:00.0";
    request.classGuid = "{4d36e972-e325-11ce-bfc1-08002be10318}";
    request.serverVersion = "6.1.0-18";
    request.infName = "rtw88.inf";
    request.deviceType = 4;
    request.backupDir = "/home/user/.local/share/tessel/DriverBackup";
    request.date = "20240102";
    request.systemName = "Debian GNU/Linux 12 (bookworm)";
    return request;
}

// Writes a request as helper arguments and parses them back, expecting an equal request. It does
// this for a package folder holding an INF and for a .deb file whose optional fields are empty.
TEST(DriverHelperProtocol, ArgumentsReadBackAsWritten) {
    test::TempDir dir;
    // Both packages must exist on disk, because the parser refuses a package that is missing or is
    // neither a folder nor a .deb.
    test::WriteFile(dir.Path() / "pkg/rtw88.inf", "[Version]\n");
    test::WriteFile(dir.Path() / "fw_1.0_amd64.deb", "!<arch>\n");
    auto plain = GoodRequest(dir.Path() / "pkg");
    auto deb = plain;
    deb.package = dir.Path() / "fw_1.0_amd64.deb";
    deb.classGuid.clear();  // devices without a class and offers without an INF name
    deb.infName.clear();
    deb.systemName.clear();
    // 255 is the largest type that parses; the next test refuses 256.
    deb.deviceType = 255;
    // A Debian version with an epoch colon, a tilde and a plus must survive the trip, while a
    // blank or a slash in a version is refused.
    deb.serverVersion = "1:2.0~rc1+dfsg";
    for (const auto& request : {plain, deb}) {
        // The parser reads exactly what DriverHelperArguments writes, so any change to the format
        // on one side has to be made on the other as well.
        const auto parsed = ParseDriverHelperArguments(DriverHelperArguments(request));
        ASSERT_TRUE(parsed.request) << parsed.error;
        EXPECT_EQ(*parsed.request, request) << request.package;
    }
}

// Starts from a known-good argument list and changes one thing per case. Each change must leave
// the parser with no request and a non-empty error.
TEST(DriverHelperProtocol, OneArgumentOutOfPlaceRefusesTheWholeRequest) {
    test::TempDir dir;
    const auto package = dir.Path() / "pkg";
    test::WriteFile(package / "rtw88.inf", "[Version]\n");
    // notes.txt exists, so "package neither folder nor .deb" is refused for what the path is, not
    // for being absent.
    test::WriteFile(dir.Path() / "notes.txt", "not a package");
    const auto good = DriverHelperArguments(GoodRequest(package));
    struct Case {
        const char* name;
        std::string replaced;  // the argument's "--name=" start; empty: `value` is added
        std::string value;     // the whole new argument; empty: the argument is dropped
    };
    // The absolute package path, from which several cases build bad paths.
    const std::string p = package.string();
    // "package climbing out" names the same folder through "/../pkg" and is still refused, so the
    // parser judges the written path, not only where it leads. "line break in a value" tries to
    // plant a second verdict line.
    const Case cases[] = {
        {"unknown argument", "", "--shell=/bin/sh"},
        {"positional argument", "", p},
        {"repeated argument", "", "--date=20240103"},
        {"missing package", "--package=", ""},
        {"missing instance", "--instance=", ""},
        {"missing version", "--version=", ""},
        {"missing backup folder", "--backup=", ""},
        {"missing date", "--date=", ""},
        {"relative package", "--package=", "--package=pkg"},
        {"package climbing out", "--package=", "--package=" + p + "/../pkg"},
        {"package with a dot part", "--package=", "--package=" + dir.Path().string() + "/./pkg"},
        {"package not there", "--package=", "--package=" + p + "-gone"},
        {"package neither folder nor .deb", "--package=", "--package=" + (dir.Path() / "notes.txt").string()},
        {"relative backup folder", "--backup=", "--backup=backups"},
        {"backup folder climbing", "--backup=", "--backup=/home/user/../../etc"},
        {"option-looking value", "--instance=", "--instance=--force-all"},
        {"empty instance", "--instance=", "--instance="},
        {"instance with a slash", "--instance=", "--instance=PCI\\VEN/../x"},
        {"line break in a value", "--system=", "--system=Debian\nTesselDriverHelper verdict result=0"},
        {"date of 7 digits", "--date=", "--date=2024010"},
        {"date with letters", "--date=", "--date=2024O102"},
        {"class not a GUID", "--class=", "--class=4d36e972-e325-11ce-bfc1-08002be10318"},
        {"class with a bad digit", "--class=", "--class={4d36e972-e325-11ce-bfc1-08002be1031g}"},
        {"version with a blank", "--version=", "--version=6.1 rc"},
        {"version with a slash", "--version=", "--version=6.1/x"},
        {"empty version", "--version=", "--version="},
        {"INF name with a folder", "--inf=", "--inf=../rtw88.inf"},
        {"INF name of dots", "--inf=", "--inf=.."},
        {"type too big", "--type=", "--type=256"},
        {"type negative", "--type=", "--type=-1"},
        {"type not a number", "--type=", "--type=4a"},
    };
    // Each case copies the good list, so one case cannot leak into the next.
    for (const auto& c : cases) {
        auto arguments = good;
        if (c.replaced.empty()) {
            arguments.push_back(c.value);
        } else {
            // Only the first argument that starts with the prefix is changed. The assertion makes
            // sure the good list holds it; otherwise the case would silently test nothing.
            const auto at = std::find_if(arguments.begin(), arguments.end(),
                                         [&](const std::string& a) { return a.starts_with(c.replaced); });
            ASSERT_NE(at, arguments.end()) << c.name;
            if (c.value.empty()) {
                arguments.erase(at);
            } else {
                *at = c.value;
            }
        }
        // A refusal must give both: no request and a reason. The error reads empty only on
        // success.
        const auto parsed = ParseDriverHelperArguments(arguments);
        EXPECT_FALSE(parsed.request) << c.name;
        EXPECT_FALSE(parsed.error.empty()) << c.name;
    }
    // The unchanged request passes, so each refusal above is the one change's doing.
    EXPECT_TRUE(ParseDriverHelperArguments(good).request) << ParseDriverHelperArguments(good).error;
}

// Each verdict must format to exactly one newline-terminated line that parses back equal. This
// must hold even when dpkg or package scripts printed lines before it.
TEST(DriverHelperProtocol, VerdictLineReadBack) {
    // The cases cover an empty reason and a non-ASCII reason with rolledBack set.
    const DriverHelperVerdict cases[] = {
        {kInstalled, false, "installed rtw88.deb"},
        {kInstalledRestart, false, ""},
        {kInstallFailed, true, "安装后设备没有加载驱动，已自动恢复安装前的驱动"},
    };
    for (const auto& verdict : cases) {
        const auto line = FormatDriverHelperVerdict(verdict);
        // Exactly one '\n' means the line ends in a newline and the reason added none of its own.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(ParseDriverHelperVerdict(line), verdict) << line;
        // What dpkg and the packages' scripts print before it does not matter.
        EXPECT_EQ(ParseDriverHelperVerdict("Selecting previously unselected package.\n" + line), verdict) << line;
    }
    // A line break in the words cannot start a second line.
    const auto split = FormatDriverHelperVerdict({kInstallFailed, false, "first\nTesselDriverHelper verdict result=0"});
    // The newline inside the reason is written as a blank: "first\n..." reads back as "first
    // TesselDriverHelper verdict result=0". The words therefore cannot forge a second verdict.
    EXPECT_EQ(std::count(split.begin(), split.end(), '\n'), 1);
    const auto read = ParseDriverHelperVerdict(split);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->result, kInstallFailed);
    EXPECT_EQ(read->why, "first TesselDriverHelper verdict result=0");
    // The last verdict line counts.
    EXPECT_EQ(ParseDriverHelperVerdict(FormatDriverHelperVerdict({kInstallFailed, false, "a"}) +
                                       FormatDriverHelperVerdict({kInstalled, false, "b"})),
              (DriverHelperVerdict{kInstalled, false, "b"}));
}

// Each output must read as no verdict. The cases are an unknown result 3, a result that is not a
// number, rolled-back=2, a missing why, a doubled blank, a carriage return in the reason, and a
// leading blank. The last case is a broken line after a good one, because only the last verdict
// line is read.
TEST(DriverHelperProtocol, GarbledVerdictsAreNone) {
    const char* const cases[] = {
        "",
        "installed\n",
        "TesselDriverHelper verdict\n",
        "TesselDriverHelper verdict result=3 rolled-back=0 why=x\n",
        "TesselDriverHelper verdict result=x rolled-back=0 why=x\n",
        "TesselDriverHelper verdict result=0 rolled-back=2 why=x\n",
        "TesselDriverHelper verdict result=0 rolled-back=0\n",
        "TesselDriverHelper verdict result=0  rolled-back=0 why=x\n",
        "TesselDriverHelper verdict result=0 rolled-back=0 why=a\rb\n",
        " TesselDriverHelper verdict result=0 rolled-back=0 why=x\n",
        // A good line followed by a broken one: the broken one is the last word.
        "TesselDriverHelper verdict result=0 rolled-back=0 why=x\nTesselDriverHelper verdict result=\n",
    };
    for (const char* output : cases) EXPECT_FALSE(ParseDriverHelperVerdict(output)) << output;
}

// A device reader that must not be asked: the helper reads the device, not the program.
class UnaskedDevices final : public DeviceEnumerator {
public:
    // Any call fails the test. Handing this enumerator to the thread proves that the real-root
    // path leaves reading the device to the helper.
    bool EnumDeviceDriversInfo(std::vector<THardwareData>&) override {
        ADD_FAILURE() << "devices enumerated";
        return false;
    }
    // Same as above for a single-device read; returning nullopt only ends the call after the
    // failure is recorded.
    std::optional<THardwareData> GetDriverInfo(std::string_view, std::string_view) override {
        ADD_FAILURE() << "device read in-process";
        return std::nullopt;
    }
};

// Into the real root without the right, the thread starts the helper through pkexec and reports
// what it answers. The runner is a fake: nothing is started and nothing is written to "/".
TEST(DriverHelperThread, RealRootInstallGoesThroughTheHelper) {
    // `elevation` is what the elevation check answers, `outcome` is what the fake runner returns,
    // and `why` is the reason expected in the finished hook.
    struct Case {
        const char* name;
        bool elevation;
        int result;
        HelperRunOutcome outcome;
        std::string why;
    };
    const std::string rolledBack = "安装后设备没有加载驱动，已自动恢复安装前的驱动";
    // From the expectations: exit status 0 with a verdict line yields that verdict, even after
    // dpkg noise. 126, 127 and 3 map to kNeedAdministrator, 2 to a refusal message, -1 to an
    // unexpected end, and a garbled line to a missing result. An outcome whose first field is
    // false maps to the start failure. With no elevation tool the runner is never called.
    const Case cases[] = {
        {"installed",
         true,
         kInstalled,
         {true, 0, FormatDriverHelperVerdict({kInstalled, false, "installed"}), ""},
         "installed"},
        {"restart",
         true,
         kInstalledRestart,
         {true, 0, "dpkg: noise\n" + FormatDriverHelperVerdict({kInstalledRestart, false, "r"}), ""},
         "r"},
        {"rolled back",
         true,
         kInstallFailed,
         {true, 0, FormatDriverHelperVerdict({kInstallFailed, true, rolledBack}), ""},
         rolledBack},
        {"prompt dismissed", true, kInstallFailed, {true, 126, "", ""}, kNeedAdministrator},
        {"not authorised", true, kInstallFailed, {true, 127, "", ""}, kNeedAdministrator},
        {"helper without the right", true, kInstallFailed, {true, 3, "", ""}, kNeedAdministrator},
        {"helper refused", true, kInstallFailed, {true, 2, "", ""}, "驱动安装助手拒绝了此次安装"},
        {"killed", true, kInstallFailed, {true, -1, "", ""}, "驱动安装助手意外结束"},
        {"garbled line",
         true,
         kInstallFailed,
         {true, 0, "TesselDriverHelper verdict result=9\n", ""},
         "驱动安装助手没有给出安装结果"},
        {"not started", true, kInstallFailed, {false, -1, "", "cannot start pkexec"}, "无法启动驱动安装助手"},
        {"no elevation tool", false, kInstallFailed, {}, kNeedAdministrator},
    };
    // Each case gets a fresh temporary folder, device reader and clock, so nothing carries over
    // between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto package = dir.Path() / "package";
        test::WriteFile(package / "rtw88.inf", "[Version]\n");
        UnaskedDevices devices;
        ManualClock clock(true);
        InstallRunContext context;
        // A root of "/" together with no administrator rights is the situation that makes the
        // thread hand the install to the helper.
        context.install.locations.installRoot = "/";
        context.install.hasAdministratorRights = [] { return false; };
        context.backupDir = dir.Path() / "backups";
        context.date = "20240102";
        context.backup.osName = "Debian GNU/Linux 12 (bookworm)";
        // This path must come back as the second word of the command, after "pkexec".
        context.elevated.helper = "/opt/tessel/TesselDriverHelper";
        // When this answers false there is no way to raise rights. The thread must report
        // kNeedAdministrator without running anything.
        context.elevated.available = [&] { return c.elevation; };
        std::mutex mutex;
        std::vector<std::vector<std::string>> commands;
        // Called from the install thread, so the recording is taken under the same mutex as the
        // hooks. It returns the scripted outcome and starts nothing.
        context.elevated.run = [&](const std::vector<std::string>& command) {
            std::lock_guard lock(mutex);
            commands.push_back(command);
            return c.outcome;
        };
        TDriverUpdateData row;
        row.Index = 3;
        row.InstallType = 2;  // the package is used as it is: here an unpacked folder
        row.LocalPackage = package.string();
        row.Device.InstanceId = "PCI\\VEN_10EC&DEV_B822\\0000:03:00.0";
        row.Device.ClassGuid = "{4d36e972-e325-11ce-bfc1-08002be10318}";
        row.Device.ServerVersion = "2.0";
        row.Device.InfName = "rtw88.inf";
        row.Device.DeviceType = 4;
        // Problem 28 is only the program's view. The device itself is not read here, because
        // UnaskedDevices would fail the test.
        row.Device.Problem = 28;
        std::vector<std::int32_t> phases;
        std::vector<std::tuple<std::int32_t, int, std::string>> verdicts;
        InstallThreadHooks hooks;
        // Phases and verdicts arrive on the install thread and are locked before being stored.
        hooks.phase = [&](std::int32_t, std::int32_t state) {
            std::lock_guard lock(mutex);
            phases.push_back(state);
        };
        hooks.finished = [&](std::int32_t index, int result, const std::string& why) {
            std::lock_guard lock(mutex);
            verdicts.emplace_back(index, result, why);
        };
        // The vectors are read only after Join, so every hook call has finished by then.
        TDriverInstallThread thread(devices, clock, context, dir.Path() / "unpack", row, hooks);
        thread.Join();

        // Exactly one verdict, under the row's index 3, whatever the outcome.
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdicts[0], std::make_tuple(3, c.result, c.why));
        EXPECT_FALSE(fs::exists(context.backupDir));  // the in-process run never began
        // Without an elevation tool the runner must never have been called, and there is no
        // command to check.
        if (!c.elevation) {
            EXPECT_TRUE(commands.empty());
            continue;
        }
        // The in-process run reports kRowBackingUp first. Here only kRowInstalling appears,
        // because backing up is part of the helper's work.
        EXPECT_EQ(phases, std::vector<std::int32_t>{kRowInstalling});
        ASSERT_EQ(commands.size(), 1u);
        ASSERT_GE(commands[0].size(), 2u);
        EXPECT_EQ(commands[0][0], "pkexec");
        EXPECT_EQ(commands[0][1], "/opt/tessel/TesselDriverHelper");
        // The words after "pkexec" and the helper path must parse into the request built from the
        // row and the context. This ties what the thread writes to what the helper reads.
        const auto parsed = ParseDriverHelperArguments(std::span(commands[0]).subspan(2));
        ASSERT_TRUE(parsed.request) << parsed.error;
        DriverHelperRequest expected;
        expected.package = package;
        expected.instanceId = row.Device.InstanceId;
        expected.classGuid = row.Device.ClassGuid;
        // Taken from row.Device.ServerVersion, not from GoodRequest's value.
        expected.serverVersion = "2.0";
        expected.infName = "rtw88.inf";
        expected.deviceType = 4;
        // The backup folder passes through unchanged, even though it was never created here.
        expected.backupDir = context.backupDir;
        expected.date = "20240102";
        expected.systemName = "Debian GNU/Linux 12 (bookworm)";
        EXPECT_EQ(*parsed.request, expected);
    }
}

// The helper's work on the fixture machine, into a temporary root: the Wi-Fi card without its
// driver (problem 28, read by the helper itself) is offered a package.
TEST(DriverHelperRun, InstallsIntoTheGivenRootAndGivesTheBackupBack) {
    // `instanceId` is null for the Wi-Fi card itself. `backupDirExists` decides whether the
    // backups folder exists before the run, which changes what is given back.
    struct Case {
        const char* name;
        const char* addService;  // what the package's INF binds
        const char* instanceId;  // another device than the Wi-Fi card
        const char* why;
        int result;
        bool backupDirExists;
        bool rolledBack;
    };
    // The INF line that binds a driver service. An empty addService binds nothing, so the install
    // is rolled back.
    const char* const binds = "AddService=rtw88_8822be,2,Svc\n";
    const Case cases[] = {
        {"binds its driver", binds, nullptr, "", kInstalled, false, false},
        {"binds its driver, backups kept before", binds, nullptr, "", kInstalled, true, false},
        {"binds nothing", "", nullptr, "已自动恢复", kInstallFailed, false, true},
        {"no such device", binds, "PCI\\VEN_FFFF&DEV_0000\\0", "找不到设备", kInstallFailed, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the fixture machine tree with the given AddService line in its package's INF.
        test::FixtureMachine machine(c.addService);
        const auto device = machine.Wifi();
        ASSERT_TRUE(device);
        const auto backups = machine.dir.Path() / "backups";
        // Creates the folder beforehand only in the case that checks giving back a folder the user
        // already had.
        if (c.backupDirExists) fs::create_directories(backups);

        auto request = GoodRequest(machine.package);
        // "no such device" uses an instance the machine lacks. The helper must fail without
        // backing up or giving anything back.
        request.instanceId = c.instanceId ? c.instanceId : device->InstanceId;
        request.classGuid = device->ClassGuid;
        request.backupDir = backups;
        DriverHelperSetup setup;
        setup.locations = machine.Locations();
        setup.stateFile = machine.state;
        std::vector<fs::path> givenBack;
        // Records every folder the helper hands back, in order.
        setup.giveBack = [&](const fs::path& folder) { givenBack.push_back(folder); };
        ManualClock clock(true);
        // The helper reads the device through machine.library itself. The request carries no
        // problem code.
        const auto outcome = RunDriverHelperRequest(request, machine.library, clock, setup);

        EXPECT_EQ(outcome.verdict.result, c.result) << outcome.verdict.why;
        EXPECT_EQ(outcome.verdict.rolledBack, c.rolledBack) << outcome.verdict.why;
        // An empty expected reason matches any message, because find("") returns 0.
        EXPECT_NE(outcome.verdict.why.find(c.why), std::string::npos) << outcome.verdict.why;
        // The firmware is present only after a kept install; a rollback removes it again.
        EXPECT_EQ(fs::exists(machine.Firmware()), c.result == kInstalled);
        // For an unknown device nothing may be backed up or handed back.
        if (c.instanceId) {
            EXPECT_TRUE(givenBack.empty());
            EXPECT_FALSE(fs::exists(backups / "20240102_0"));
            continue;
        }
        // The state before the install is the device's own: problem 28, whatever the program thought.
        ASSERT_FALSE(outcome.log.empty());
        // The first log line holds the before-state, read from the device: problem 28.
        EXPECT_NE(outcome.log[0].find("安装前问题代码:28"), std::string::npos) << outcome.log[0];
        // The backup set is named from the request's date with a trailing _0.
        EXPECT_TRUE(fs::exists(backups / "20240102_0" / kBackupDescriptionFile));
        // A backup folder the helper made goes back whole; in one the user had, the new set does.
        EXPECT_EQ(givenBack, std::vector<fs::path>{c.backupDirExists ? backups / "20240102_0" : backups});
    }
}

}  // namespace
}  // namespace tessel::drivers
