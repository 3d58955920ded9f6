// Driver packages: names, sizes and unpacking; installing into a temporary root with plain
// copies and with dpkg; the check after an install and the automatic rollback.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "core/Clock.h"
#include "drivers/DebianPackages.h"
#include "drivers/DebianTestPackage.h"
#include "drivers/DriverBackupSets.h"
#include "drivers/DriverFixtureMachine.h"
#include "drivers/DriverLibrary.h"
#include "drivers/DriverPackage.h"
#include "drivers/DriverRows.h"
#include "drivers/TDriverInstallRun.h"
#include "drivers/TDriverInstallThread.h"
#include "drivers/TDriverQueues.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

namespace fs = std::filesystem;

// Standard reflected CRC-32 as zip entries need it. `0u - (crc & 1u)` is all ones when the low bit
// is set and zero otherwise, so the polynomial is XORed in without a branch. Starting from
// 0xFFFFFFFF and inverting at the end, the empty string gives ~0xFFFFFFFF = 0.
std::uint32_t Crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the low `bytes` bytes of `value`, least significant first. For example, Le(out, 0x1234,
// 2) appends 0x34 and then 0x12.
void Le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip archive of stored entries, so a test can hold names no archiver would write.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // `body` collects local headers with their data, and `directory` collects the matching central
    // records. The directory is written after all of the body.
    std::string body;
    std::string directory;
    for (const auto& [name, data] : entries) {
        // Where this entry's local header starts. Its central record stores this offset.
        const auto offset = static_cast<std::uint32_t>(body.size());
        const auto crc = Crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        // Local header: signature, version needed 20, flags 0, method 0 (stored, so no
        // compression), then time and date as one zero field of 4 bytes.
        Le(body, 0x04034b50, 4), Le(body, 20, 2), Le(body, 0, 2), Le(body, 0, 2), Le(body, 0, 4);
        // Compressed and uncompressed sizes are both `size` because entries are stored. The name
        // is written as given, which lets names such as "../evil.txt" into the archive.
        Le(body, crc, 4), Le(body, size, 4), Le(body, size, 4), Le(body, static_cast<std::uint32_t>(name.size()), 2);
        Le(body, 0, 2);
        body += name + data;
        // Central record: signature, version made by and needed, flags, method, time and date,
        // CRC, sizes, name length, extra, comment, disk, internal and external attributes, and the
        // local header offset.
        Le(directory, 0x02014b50, 4), Le(directory, 20, 2), Le(directory, 20, 2), Le(directory, 0, 2);
        Le(directory, 0, 2), Le(directory, 0, 4), Le(directory, crc, 4), Le(directory, size, 4);
        Le(directory, size, 4), Le(directory, static_cast<std::uint32_t>(name.size()), 2), Le(directory, 0, 2);
        Le(directory, 0, 2), Le(directory, 0, 2), Le(directory, 0, 2), Le(directory, 0, 4), Le(directory, offset, 4);
        directory += name;
    }
    // End record: signature, disk numbers, entry counts on this disk and in total, directory size,
    // and the directory's offset (the body's size), with no comment. Fields are cut to 16 or 32
    // bits, which is enough for small test archives.
    std::string zip = body + directory;
    Le(zip, 0x06054b50, 4), Le(zip, 0, 2), Le(zip, 0, 2);
    Le(zip, static_cast<std::uint32_t>(entries.size()), 2), Le(zip, static_cast<std::uint32_t>(entries.size()), 2);
    Le(zip, static_cast<std::uint32_t>(directory.size()), 4), Le(zip, static_cast<std::uint32_t>(body.size()), 4);
    Le(zip, 0, 2);
    return zip;
}

// PackageFileName keeps a plain package name; otherwise it takes the last part of the URL path
// without query or fragment. For example, "../../.bashrc" with ".../fw.7z?sig=1#top" gives
// "fw.7z". When neither yields a name the result is nullopt.
TEST(DriverPackage, NamesAndSizes) {
    struct Case {
        const char* packageName;
        const char* url;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"rtl8822be.zip", "https://d.example/x/other.zip", "rtl8822be.zip"},
        {"../../.bashrc", "https://d.example/x/fw.7z?sig=1#top", "fw.7z"},
        {"a\\b.zip", "https://d.example/pkg.cab", "pkg.cab"},
        {"", "https://d.example/dir/", std::nullopt},
        {"..", "https://d.example", std::nullopt},
        {"/etc/x", "fw/..", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PackageFileName(c.packageName, c.url), c.expected) << c.packageName;
    // The second argument is the offered size, and 0 means no size was given.
    EXPECT_TRUE(DownloadSizeMatches(100, 100));
    EXPECT_TRUE(DownloadSizeMatches(100, 0));  // no size given
    EXPECT_FALSE(DownloadSizeMatches(99, 100));
    // A file of 2^32 bytes does not match an offer of 0x7FFFFFFF.
    EXPECT_FALSE(DownloadSizeMatches(std::uint64_t{1} << 32, 0x7FFFFFFF));
}

// A candidate whose package name is a path falls back to the URL's file name. A candidate with
// neither a usable name nor a URL file becomes a problem row (RowState 10) instead of an offer.
TEST(DriverPackage, RowsTakeOnlyPlainPackageNames) {
    std::vector<THardwareData> candidates(2);
    candidates[0].Status = 1;
    candidates[0].DownloadUrl = "http://d.example/fw/rtw88.zip";
    candidates[0].PackageName = "../../.config/autostart/x.desktop";
    candidates[1].Status = 1;
    candidates[1].DownloadUrl = "http://d.example/fw/";
    candidates[1].PackageName = "..";
    // The save folder "/save/" is joined with the chosen file name.
    const auto rows = BuildDriverRows(candidates, "/save/");
    ASSERT_EQ(rows.offers.size(), 1u);
    EXPECT_EQ(rows.offers[0].LocalPackage, "/save/rtw88.zip");
    ASSERT_EQ(rows.problems.size(), 1u);
    EXPECT_EQ(rows.problems[0].RowState, 10);
}

// Unpacking first empties the private folder: the stale entry must be gone. It then unpacks into a
// subfolder named after the archive's stem under the canonical folder, which is left with
// owner-only permissions.
TEST(DriverPackage, UnpacksIntoAnEmptiedPrivateFolder) {
    test::TempDir dir;
    const auto unpack = dir.Path() / "private";
    test::WriteFile(unpack / "stale" / "old.inf", "left from before");
    test::WriteFile(dir.Path() / "fw.zip", StoredZip({{"drv/fw.inf", "[Version]\n"}, {"drv/fw.bin", "FW"}}));
    const auto result = UnpackDriverPackage(dir.Path() / "fw.zip", unpack);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.folder, fs::canonical(unpack) / "fw");
    EXPECT_EQ(test::ReadFile(unpack / "fw/drv/fw.bin"), "FW");
    EXPECT_FALSE(fs::exists(unpack / "stale"));
    // Masking with perms::all and expecting exactly owner_all means no group or other bits are
    // set.
    EXPECT_EQ(fs::status(unpack).permissions() & fs::perms::all, fs::perms::owner_all);

    // A folder that is a link is not used.
    fs::create_symlink(dir.Path() / "elsewhere", dir.Path() / "linked");
    // The target exists, so the refusal is about the link and not about a missing folder.
    fs::create_directories(dir.Path() / "elsewhere");
    EXPECT_FALSE(UnpackDriverPackage(dir.Path() / "fw.zip", dir.Path() / "linked").ok);
    EXPECT_FALSE(UnpackDriverPackage(dir.Path() / "fw.rar", unpack).ok);  // no such format
}

// Each archive mixes one good entry with one bad name: climbing, absolute, or climbing through
// backslashes. The whole unpack must fail, leaving nothing inside the unpack folder and nothing
// written outside it.
TEST(DriverPackage, OneBadEntryFailsTheWholePackage) {
    const char* badNames[] = {"../evil.txt", "drv/../../evil.txt", "/tmp/evil.txt", "..\\evil.txt"};
    for (const char* bad : badNames) {
        test::TempDir dir;
        test::WriteFile(dir.Path() / "p.zip", StoredZip({{"drv/ok.bin", "ok"}, {bad, "evil"}}));
        const auto result = UnpackDriverPackage(dir.Path() / "p.zip", dir.Path() / "unpack");
        EXPECT_FALSE(result.ok) << bad;
        EXPECT_FALSE(fs::exists(dir.Path() / "unpack/p")) << bad;  // nothing of it is left
        EXPECT_FALSE(fs::exists(dir.Path() / "evil.txt")) << bad;
    }
}

// The device as a fake library reports it: what its driver does follows the firmware file it
// asks for, as it lies in the root now.
struct Reading {
    // What the fake device reports: driver name, driver version and problem code.
    std::string driver;
    std::string version;
    int problem = 0;
};

// The device's reported state depends on the firmware file's content at the moment of reading. An
// install or a rollback in the root therefore shows in the next reading, as it would on a machine.
class FirmwareDevice final : public DeviceEnumerator {
public:
    FirmwareDevice(fs::path firmware, THardwareData device, std::map<std::string, Reading> byContent)
        : m_firmware(std::move(firmware)), m_device(std::move(device)), m_byContent(std::move(byContent)) {}

    bool EnumDeviceDriversInfo(std::vector<THardwareData>& devices) override {
        devices = {Read()};
        return true;
    }
    std::optional<THardwareData> GetDriverInfo(std::string_view, std::string_view instanceId) override {
        // Any other instance is unknown and reads as no device.
        if (instanceId != m_device.InstanceId) return std::nullopt;
        return Read();
    }

private:
    // Missing firmware, or content not in the map, reads as no driver with problem 28. Known
    // content gives its mapped reading over a copy of the stored device.
    THardwareData Read() const {
        THardwareData device = m_device;
        std::error_code error;
        Reading reading{"", "", 28};  // no firmware: the driver cannot start
        if (fs::exists(m_firmware, error)) {
            const auto found = m_byContent.find(test::ReadFile(m_firmware));
            if (found != m_byContent.end()) reading = found->second;
        }
        // Extra2 carries the driver name; the fixture test compares it with the bound service.
        device.Extra2 = reading.driver;
        device.Version = reading.version;
        device.Problem = reading.problem;
        return device;
    }

    fs::path m_firmware;
    THardwareData m_device;
    std::map<std::string, Reading> m_byContent;
};

// An INF of version 2.0 that copies fw.bin to destination 11,rtw88 and adds the service rtw88. The
// tests expect the copy at root/lib/firmware/updates/rtw88/fw.bin.
constexpr const char* kPackageInf =
    "[Version]\nDriverVer=01/02/2024,2.0\n[In]\nCopyFiles=Fw\nAddService=rtw88,2,Svc\n"
    "[Fw]\nfw.bin\n[DestinationDirs]\nFw=11,rtw88\n";

// A temporary root plus a package folder. `dir` is declared first because the paths after it are
// built from it during member initialisation.
struct InstallScene {
    test::TempDir dir;
    fs::path root = dir.Path() / "root";
    fs::path package = dir.Path() / "package";
    // Where the install keeps its copy of the INF: the INF folder of Context() inside the root.
    fs::path installedInf = root / "var/lib/tessel/drivers/inf/rtw.inf";
    THardwareData row;

    // The row starts as a device without its driver (problem 28), offered version 2.0.
    explicit InstallScene(const std::string& firmware) {
        test::WriteFile(package / "rtw.inf", kPackageInf);
        test::WriteFile(package / "fw.bin", firmware);
        row.DriverDes = "Realtek Wi-Fi";
        row.InstanceId = "PCI\\VEN_10EC&DEV_B822\\0000:03:00.0";
        row.Problem = 28;
        row.ServerVersion = "2.0";
    }

    // The device works with firmware 1.0, installed from an earlier package.
    void InstallVersionOne() {
        // Writes the files of an earlier install and sets the row to match: working, version 1.0,
        // driver rtw88, INF path set. A later failed update then has something to restore.
        test::WriteFile(installedInf, kPackageInf);
        test::WriteFile(Firmware(), "firmware 1.0");
        row.Problem = 0;
        row.Version = "1.0";
        row.Extra2 = "rtw88";
        row.InfPath = installedInf.string();
    }

    // Install and backup share the same locations. Lacking administrator rights is fine here
    // because the root is not "/". The date fixes the backup set's name as 20240102_0.
    InstallRunContext Context() const {
        InstallRunContext context;
        context.install.locations = {root, "6.1.0", "var/lib/tessel/drivers/inf"};
        context.install.hasAdministratorRights = [] { return false; };
        context.backup.locations = context.install.locations;
        context.backupDir = dir.Path() / "backups";
        context.date = "20240102";
        return context;
    }
    fs::path Firmware() const { return root / "lib/firmware/updates/rtw88/fw.bin"; }
};

// "firmware 2.0" works. "never loads" keeps problem 28. "breaks the device" loads version 2.0 but
// with problem 10. "old driver ignores" works but stays at version 1.0, short of the offered 2.0,
// and is still rolled back.
const std::map<std::string, Reading> kFirmwareEffects{
    {"firmware 1.0", {"rtw88", "1.0", 0}},
    {"firmware 2.0", {"rtw88", "2.0", 0}},
    {"firmware that never loads", {"", "", 28}},
    {"firmware that breaks the device", {"rtw88", "2.0", 10}},
    {"firmware the old driver ignores", {"rtw88", "1.0", 0}},
};

// The install thread of a downloaded row: the package checked and unpacked, the row told it is
// backed up and then installed, and the verdict handed back under the row's index.
TEST(DriverInstall, ThreadUnpacksInstallsAndReports) {
    // `package` is written to the row's download path, and `driverSize` is the size the offer
    // claimed.
    struct Case {
        const char* name;
        std::string package;  // the downloaded file's bytes
        std::int64_t driverSize;
        int result;
        const char* why;
        std::vector<std::int32_t> phases;
    };
    const std::string zip = StoredZip({{"rtw.inf", kPackageInf}, {"fw.bin", "firmware 2.0"}});
    // A size off by one byte fails as an incomplete download before any phase. "not an archive"
    // gives no size (0), so it passes the size check and fails at unpacking.
    const Case cases[] = {
        {"whole package", zip, static_cast<std::int64_t>(zip.size()), kInstalled, "", {kRowBackingUp, kRowInstalling}},
        {"size differs from the offer",
         zip,
         static_cast<std::int64_t>(zip.size()) + 1,
         kInstallFailed,
         "下载的驱动包不完整",
         {}},
        {"not an archive", "PK not really", 0, kInstallFailed, "解压失败", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder package is not installed here; the downloaded zip's files are.
        InstallScene scene("unused");
        FirmwareDevice device(scene.Firmware(), scene.row, kFirmwareEffects);
        ManualClock clock(true);
        TDriverUpdateData row;
        row.Index = 7;
        row.Kind = 1;
        row.DriverSize = c.driverSize;
        row.LocalPackage = (scene.dir.Path() / "save/rtw.zip").string();
        row.Device = scene.row;
        // The downloaded file has to exist at LocalPackage before the thread starts.
        test::WriteFile(row.LocalPackage, c.package);

        std::mutex mutex;
        std::vector<std::int32_t> phases;
        std::vector<std::tuple<std::int32_t, int, std::string>> verdicts;
        InstallThreadHooks hooks;
        // Every phase must carry the row's index 7.
        hooks.phase = [&](std::int32_t index, std::int32_t state) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(index, 7);
            phases.push_back(state);
        };
        hooks.finished = [&](std::int32_t index, int result, const std::string& why) {
            std::lock_guard lock(mutex);
            verdicts.emplace_back(index, result, why);
        };
        TDriverInstallThread thread(device, clock, scene.Context(), scene.dir.Path() / "unpack", row, hooks);
        thread.Join();
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(std::get<0>(verdicts[0]), 7);
        EXPECT_EQ(std::get<1>(verdicts[0]), c.result) << std::get<2>(verdicts[0]);
        // An empty expected reason matches any message.
        EXPECT_NE(std::get<2>(verdicts[0]).find(c.why), std::string::npos) << std::get<2>(verdicts[0]);
        // The failing cases stop before backing up, so they report no phases at all.
        EXPECT_EQ(phases, c.phases);
        EXPECT_EQ(fs::exists(scene.Firmware()), c.result == kInstalled);
    }
}

// Replacing the display adapter's driver leaves its instance id for the recovery offer at the
// next start; other devices and first installs leave nothing.
TEST(DriverInstall, ThreadRemembersTheDisplayAdapterBeforeAnUpdate) {
    struct Case {
        std::int32_t kind;
        std::uint8_t type;
        bool remembered;
    };
    // Only kind 2 with type 5 must leave the instance id; a kind of 1 or a type of 27 leaves the
    // hook unset.
    const Case cases[] = {{2, 5, true}, {1, 5, false}, {2, 27, false}};
    for (const auto& c : cases) {
        InstallScene scene("unused");
        scene.InstallVersionOne();
        FirmwareDevice device(scene.Firmware(), scene.row, kFirmwareEffects);
        ManualClock clock(true);
        TDriverUpdateData row;
        row.Kind = c.kind;
        row.DeviceType = c.type;
        row.InstallType = 2;  // the package file itself is installed: here a folder stand-in
        row.LocalPackage = scene.package.string();
        row.Device = scene.row;
        std::string remembered;
        InstallThreadHooks hooks;
        hooks.rememberDisplay = [&](const std::string& id) { remembered = id; };
        TDriverInstallThread thread(device, clock, scene.Context(), scene.dir.Path() / "unpack", row, hooks);
        thread.Join();
        // The hook never called keeps `remembered` empty, which is what the other cases expect.
        EXPECT_EQ(remembered, c.remembered ? scene.row.InstanceId : "") << c.kind << " " << int(c.type);
    }
}

// Firmware 2.0 turns problem 28 into a working device at the first check, so the run keeps the
// install with one log line.
TEST(DriverInstall, ProblemDeviceBecomesGood) {
    InstallScene scene("firmware 2.0");
    FirmwareDevice device(scene.Firmware(), scene.row, kFirmwareEffects);
    ManualClock clock(true);
    TDriverInstallRun run(device, clock, scene.Context());
    const auto result = run.Run(scene.row, scene.package);
    EXPECT_EQ(result.result, kInstalled) << result.why;
    EXPECT_FALSE(result.rolledBack);
    EXPECT_EQ(test::ReadFile(scene.Firmware()), "firmware 2.0");
    EXPECT_TRUE(fs::exists(scene.installedInf));
    ASSERT_EQ(result.log.size(), 1u);
    EXPECT_NE(result.log[0].find("安装前问题代码:28 安装后问题代码:0 安装结果：成功"), std::string::npos);
    // No wait at all: the check made at once already found the device working.
    EXPECT_EQ(clock.TotalWaited(), std::chrono::milliseconds(0));
    // A backup set is written even for a first install, before anything is copied.
    EXPECT_TRUE(fs::exists(scene.dir.Path() / "backups/20240102_0" / kBackupDescriptionFile));
}

// Each firmware leaves the device worse or not updated, and every run must roll back. The reason
// must name the cause and also contain the restored note.
TEST(DriverInstall, DeviceLeftWorseIsRolledBack) {
    struct Case {
        const char* firmware;
        bool update;  // the device had version 1.0 working before
        const char* why;
    };
    const Case cases[] = {
        {"firmware that never loads", false, "没有加载驱动"},
        {"firmware that never loads", true, "问题代码28"},
        {"firmware that breaks the device", true, "问题代码10"},
        {"firmware the old driver ignores", true, "旧版本驱动1.0"},
    };
    for (const auto& c : cases) {
        InstallScene scene(c.firmware);
        // With an earlier version the rollback has files to put back; without one it has to remove
        // what the install added.
        if (c.update) scene.InstallVersionOne();
        FirmwareDevice device(scene.Firmware(), scene.row, kFirmwareEffects);
        ManualClock clock(true);
        TDriverInstallRun run(device, clock, scene.Context());
        const auto result = run.Run(scene.row, scene.package);
        EXPECT_EQ(result.result, kInstallFailed) << c.firmware;
        EXPECT_TRUE(result.rolledBack) << c.firmware;
        EXPECT_NE(result.why.find(c.why), std::string::npos) << c.firmware << ": " << result.why;
        EXPECT_NE(result.why.find("已自动恢复"), std::string::npos) << c.firmware << ": " << result.why;
        // After an update the 1.0 firmware is back and the device reads version 1.0 again.
        if (c.update) {
            EXPECT_EQ(test::ReadFile(scene.Firmware()), "firmware 1.0") << c.firmware;
            ASSERT_TRUE(result.after) << c.firmware;
            EXPECT_EQ(result.after->Version, "1.0") << c.firmware;
        } else {
            EXPECT_FALSE(fs::exists(scene.Firmware())) << c.firmware;  // a file the install added goes away
            EXPECT_FALSE(fs::exists(scene.installedInf)) << c.firmware;
        }
    }
}

// Checks at 0, 5, 10, 15, 20, 25 and 30 seconds make 30 / 5 + 1 = 7 log lines. The manual clock
// sums waits to exactly kRecheckLimit without sleeping.
TEST(DriverInstall, RecheckRunsAboutThirtySecondsOnTheClock) {
    // The device still reports its old problem: checked at once and every 5 s up to 30 s.
    InstallScene scene("firmware that never loads");
    FirmwareDevice device(scene.Firmware(), scene.row, kFirmwareEffects);
    ManualClock clock(true);
    TDriverInstallRun run(device, clock, scene.Context());
    const auto result = run.Run(scene.row, scene.package);
    EXPECT_EQ(clock.TotalWaited(), kRecheckLimit);
    ASSERT_EQ(result.log.size(), 7u);
    EXPECT_NE(result.log.back().find("安装结果：失败"), std::string::npos);
}

// The INF used is the one named, or else the only INF in the package. A name that is a module
// name, or that climbs out of the package, is not followed but still falls back to the single INF.
TEST(DriverInstall, TheInfIsTheNamedOneOrElseTheOnlyOne) {
    struct Case {
        const char* infName;
        bool installs;
    };
    const Case cases[] = {
        {"rtw.inf", true},
        {"", true},
        {"rtw88", true},                 // the service named the module, not a file of the package
        {"..\\package\\rtw.inf", true},  // a name that leaves the package is not followed
    };
    for (const auto& c : cases) {
        InstallScene scene("firmware 2.0");
        scene.row.InfName = c.infName;
        const auto result = InstallDriverPackage(scene.row, scene.package, scene.Context().install);
        EXPECT_EQ(result.code == kInstalled, c.installs) << c.infName << ": " << result.message;
        EXPECT_EQ(fs::exists(scene.Firmware()), c.installs) << c.infName;
    }
    // Two INFs and a name that is not among them: which one is meant is unknown.
    InstallScene scene("firmware 2.0");
    // With two INFs and a name matching neither, the install must fail and copy no firmware.
    test::WriteFile(scene.package / "other.inf", kPackageInf);
    scene.row.InfName = "rtw88";
    EXPECT_EQ(InstallDriverPackage(scene.row, scene.package, scene.Context().install).code, kInstallFailed);
    EXPECT_FALSE(fs::exists(scene.Firmware()));
}

// A row with a setup command is refused with a message starting "安装失败，". Installing into "/"
// without rights is refused with kNeedAdministrator. In both cases nothing has been changed.
TEST(DriverInstall, RefusalsBeforeAnythingIsWritten) {
    InstallScene scene("good firmware");
    auto context = scene.Context().install;
    THardwareData setup = scene.row;
    setup.SetupCommand = "setup.exe /s";
    auto result = InstallDriverPackage(setup, scene.package, context);
    EXPECT_EQ(result.code, kInstallFailed);
    // rfind with a start of 0 checks that the message starts with this text.
    EXPECT_EQ(result.message.rfind("安装失败，", 0), 0u);
    EXPECT_FALSE(result.changedSomething);

    context.locations.installRoot = "/";
    result = InstallDriverPackage(scene.row, scene.package, context);
    EXPECT_EQ(result.message, kNeedAdministrator);
    EXPECT_FALSE(result.changedSomething);
}

// dpkg-deb builds a package of one firmware file at `version`.
fs::path BuildDeb(const fs::path& folder, const std::string& version) {
    // The package name stays the same across versions, so building 2.0 makes a replacement for 1.0
    // and not a second package.
    return test::BuildDebianPackage(folder, "tessel-test-firmware", version,
                                    {{"lib/firmware/tessel-test/fw.bin", "firmware " + version}});
}

// Uses the real dpkg inside a prepared root. Installs 1.0, backs it up from apt's cache copy,
// upgrades to 2.0, then restores the backup entry, which must bring 1.0 and its firmware back.
TEST(DriverInstall, DebianPackageInstalledAndRestored) {
    if (!test::HasDpkg()) GTEST_SKIP() << "no dpkg on this machine";
    test::TempDir dir;
    const auto root = dir.Path() / "root";
    test::MakeDpkgRoot(root);
    const auto v1 = BuildDeb(dir.Path(), "1.0");
    const auto v2 = BuildDeb(dir.Path(), "2.0");
    InstallContext context;
    context.locations = {root, "6.1.0", "var/lib/tessel/drivers/inf"};
    THardwareData row;
    row.DriverDes = "Test firmware device";
    row.InstanceId = "PCI\\T\\1";
    // The backup below needs a package that dpkg lists as owning the firmware file.
    ASSERT_EQ(InstallDriverPackage(row, v1, context).code, kInstalled);
    const auto firmware = root / "lib/firmware/tessel-test/fw.bin";
    EXPECT_EQ(test::ReadFile(firmware), "firmware 1.0");
    // apt's cache holds the installed version, as after a download by apt.
    fs::copy_file(v1, root / "var/cache/apt/archives" / v1.filename());

    DebianPackages packages(root);
    const auto owner = packages.Owner(firmware);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->name, "tessel-test-firmware");
    EXPECT_EQ(owner->version, "1.0");

    // Pointing InfPath at the firmware makes the backup find the owning package through that file.
    THardwareData device = row;
    device.InfPath = firmware.string();  // the driver's file
    BackupContext backupContext;
    backupContext.locations = context.locations;
    TDriverBackup backup(device, dir.Path() / "set", backupContext);
    const auto saved = backup.Backup();
    ASSERT_TRUE(saved.written);
    // The saved set holds the 1.0 .deb itself, taken from apt's cache.
    EXPECT_TRUE(fs::exists(saved.deviceFolder / v1.filename()));

    ASSERT_EQ(InstallDriverPackage(row, v2, context).code, kInstalled);
    EXPECT_EQ(packages.Installed("tessel-test-firmware")->version, "2.0");
    const auto entry = ReadBackupSet(dir.Path() / "set")->Entries.at(0);
    EXPECT_EQ(entry.PackageFile, v1.filename().string());
    // Restoring installs the saved .deb again, turning 2.0 back into 1.0.
    const auto restored = RestoreBackupEntry(entry, context.locations);
    EXPECT_TRUE(restored.ok) << restored.message;
    EXPECT_EQ(packages.Installed("tessel-test-firmware")->version, "1.0");
    EXPECT_EQ(test::ReadFile(firmware), "firmware 1.0");

    // Without apt's copy and without dpkg-repack the backup says so.
    fs::remove(root / "var/cache/apt/archives" / v1.filename());
    std::string why;
    // Narrowing PATH keeps a dpkg-repack elsewhere from being found, and the check runs only where
    // /usr/bin has none.
    test::ScopedEnv path("PATH", "/usr/bin:/bin");
    if (!fs::exists("/usr/bin/dpkg-repack")) {
        EXPECT_FALSE(packages.SaveDeb(*owner, dir.Path() / "again", why));
        EXPECT_NE(why.find("dpkg-repack is not installed"), std::string::npos) << why;
    }
}

// A driver package that brings a Debian package the root did not have: kept when the device
// works with it, purged again when the install is rolled back.
// On a simulated machine a package carrying a .deb records what its INF binds, as a package of
// plain files does, so the next reading of the device shows the install.
TEST(DriverInstall, ADebianPackageOnASimulatedMachineRecordsItsBinding) {
    // A package folder carrying a .deb and an INF. After the install the state file must hold one
    // bind line: instance, the service from AddService, and the version from DriverVer.
    if (!test::HasDpkg()) GTEST_SKIP() << "no dpkg on this machine";
    test::TempDir dir;
    const auto root = dir.Path() / "root";
    test::MakeDpkgRoot(root);
    const auto package = dir.Path() / "package";
    fs::create_directories(package);
    fs::copy_file(BuildDeb(dir.Path(), "2.0"), package / "tessel-test-firmware_2.0_all.deb");
    test::WriteFile(package / "fw.inf", "[Version]\nDriverVer=01/02/2024,2.0\n[In]\nAddService=rtw88,2,Svc\n");
    const auto state = dir.Path() / "state";
    // The state file starts empty, so the whole expected content is this install's line.
    test::WriteFile(state, "");
    InstallContext context;
    context.locations = {root, "6.1.0", "var/lib/tessel/drivers/inf"};
    context.stateFile = state;
    THardwareData row;
    row.InstanceId = "PCI\\T\\1";
    const auto result = InstallDriverPackage(row, package, context);
    ASSERT_EQ(result.code, kInstalled) << result.message;
    EXPECT_EQ(test::ReadFile(state), "bind\tPCI\\T\\1\trtw88\t2.0\n");
}

// A .deb the root lacked is kept when the device works with it. Version 2.0 maps to a working
// reading. "firmware 3.0" is not in kFirmwareEffects, so it reads as problem 28; the rollback
// purges the package and its firmware.
TEST(DriverInstall, ANewDebianPackageGoesAgainOnRollback) {
    if (!test::HasDpkg()) GTEST_SKIP() << "no dpkg on this machine";
    struct Case {
        const char* version;  // its firmware reads "firmware <version>"
        int result;
        bool kept;
    };
    for (const auto& c : {Case{"2.0", kInstalled, true}, Case{"3.0", kInstallFailed, false}}) {
        SCOPED_TRACE(c.version);
        test::TempDir dir;
        const auto root = dir.Path() / "root";
        test::MakeDpkgRoot(root);
        const auto deb = BuildDeb(dir.Path(), c.version);
        THardwareData row;
        row.DriverDes = "Test firmware device";
        row.InstanceId = "PCI\\T\\1";
        // Problem 28 before the install means a device that stays at 28 counts as not loaded.
        row.Problem = 28;
        row.ServerVersion = "2.0";
        const auto firmware = root / "lib/firmware/tessel-test/fw.bin";
        FirmwareDevice device(firmware, row, kFirmwareEffects);
        InstallRunContext context;
        context.install.locations = {root, "6.1.0", "var/lib/tessel/drivers/inf"};
        context.backup.locations = context.install.locations;
        context.backupDir = dir.Path() / "backups";
        context.date = "20240102";
        ManualClock clock(true);
        TDriverInstallRun run(device, clock, context);
        const auto result = run.Run(row, deb);
        EXPECT_EQ(result.result, c.result) << result.why;
        EXPECT_EQ(result.rolledBack, !c.kept);
        // The package is checked through dpkg's database in the root, not only by its file.
        EXPECT_EQ(DebianPackages(root).Installed("tessel-test-firmware").has_value(), c.kept);
        EXPECT_EQ(fs::exists(firmware), c.kept);
        if (!c.kept) {
            EXPECT_NE(result.why.find("已自动恢复安装前的驱动"), std::string::npos) << result.why;
        }
    }
}

}  // namespace
}  // namespace tessel::drivers

namespace tessel::drivers {
namespace {

// The real driver library over a machine tree whose state file the install writes: the Wi-Fi
// card without its driver (problem 28) is offered a package.
TEST(DriverInstall, FixtureMachineThroughTheDriverLibrary) {
    // Runs the real driver library over the fixture machine. Binding the Wi-Fi card's service
    // clears problem 28. Binding nothing leaves 28 and is rolled back, down to the machine's state
    // file.
    struct Case {
        const char* name;
        const char* addService;  // what the package's INF binds
        int result;
    };
    const Case cases[] = {
        {"binds its driver", "AddService=rtw88_8822be,2,Svc\n", kInstalled},
        {"binds nothing", "", kInstallFailed},
    };
    for (const auto& c : cases) {
        test::FixtureMachine machine(c.addService);
        const auto wifi = machine.Wifi();
        ASSERT_TRUE(wifi);
        ASSERT_EQ(wifi->Problem, 28);
        // The row is the library's own reading of the card, so the before-state is real and not
        // set by hand.
        THardwareData row = *wifi;
        row.ServerVersion = "6.1.0-18";

        InstallRunContext context;
        context.install.locations = machine.Locations();
        context.install.stateFile = machine.state;
        context.backup.locations = context.install.locations;
        context.backupDir = machine.dir.Path() / "backups";
        context.date = "20240102";
        ManualClock clock(true);
        TDriverInstallRun run(machine.library, clock, context);
        // `after` must be present in both cases: the device is read again whether the install is
        // kept or rolled back.
        const auto result = run.Run(row, machine.package);
        EXPECT_EQ(result.result, c.result) << c.name << ": " << result.why;
        ASSERT_TRUE(result.after) << c.name;
        const auto firmware = machine.Firmware();
        if (c.result == kInstalled) {
            EXPECT_FALSE(result.rolledBack);
            EXPECT_EQ(result.after->Problem, 0);
            // The library reports the service bound by the package's AddService line as the
            // driver.
            EXPECT_EQ(result.after->Extra2, "rtw88_8822be");
            EXPECT_TRUE(fs::exists(firmware));
        } else {
            EXPECT_TRUE(result.rolledBack) << c.name;
            EXPECT_EQ(result.after->Problem, 28) << c.name;
            EXPECT_FALSE(fs::exists(firmware)) << c.name;
            // The rollback must also undo the binding that the install recorded in the state file.
            EXPECT_EQ(test::ReadFile(machine.state), test::kFixtureState) << c.name;
        }
    }
}

}  // namespace
}  // namespace tessel::drivers
