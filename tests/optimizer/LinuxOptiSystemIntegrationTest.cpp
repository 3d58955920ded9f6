// The Linux settings of the optimizer, each in an injected root: sysctl files in a temp folder, the
// user manager's drop-in folder in a temp config, GSettings through the keyfile backend in a temp
// home, a captured mount table. Nothing of this machine's own settings is read or written.
#include "optimizer/LinuxOptiSystem.h"

#include <map>

#include <gtest/gtest.h>

#include "optimizer/OptimizerModel.h"
#include "platform/DesktopSettings.h"
#include "platform/KernelTunables.h"
#include "platform/MountOptions.h"
#include "platform/RegistryStore.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// Starting values, one file per tunable under the temp sysctl root, each ending in a newline as
// /proc/sys shows them; every value differs from its optimised one, so applying has to rewrite
// each file.
const std::map<std::string, std::string> kSysctls = {
    {"net/ipv4/ip_default_ttl", "128"}, {"net/ipv4/ip_no_pmtu_disc", "1"},    {"net/ipv4/tcp_mtu_probing", "0"},
    {"net/ipv4/tcp_sack", "0"},         {"net/ipv4/tcp_window_scaling", "0"},
};

// Two lines in mountinfo form: the mount point is the fifth field, with a space written as "\040",
// and the mount options are the sixth.
constexpr std::string_view kMountInfo =
    "22 1 8:1 / / rw,noatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:5 / /home\\040dir rw,relatime - ext4 /dev/sda2 rw\n";

// Every file under a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    // A folder that does not exist gives an empty map, so a root nothing has written to yet
    // compares equal to one that is empty.
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Only regular files count, and names starting with "." are left out.
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".")) {
            // Keys are paths relative to the folder, so Everything can prefix each root and keep
            // the two apart.
            files[std::filesystem::relative(entry.path(), folder).string()] = test::ReadFile(entry.path());
        }
    }
    return files;
}

class LinuxOptiSystemTest : public ::testing::Test {
protected:
    // GIO picks its backend and the user's folders once per process, so the temporary home is set
    // before the first test touches it and kept for the whole suite.
    static void SetUpTestSuite() {
        // The home lives for the whole suite: it is created once here and deleted in
        // TearDownTestSuite after the environment variables are put back.
        s_home = new test::TempDir();
        s_env.push_back(std::make_unique<test::ScopedEnv>("HOME", s_home->Path().string()));
        s_env.push_back(std::make_unique<test::ScopedEnv>("XDG_CONFIG_HOME", (s_home->Path() / "config").string()));
        // The keyfile backend makes GSettings write a plain file under the temp config, which
        // Everything snapshots and the first test reads.
        s_env.push_back(std::make_unique<test::ScopedEnv>("GSETTINGS_BACKEND", "keyfile"));
        // DCONF_PROFILE is given no value here.
        s_env.push_back(std::make_unique<test::ScopedEnv>("DCONF_PROFILE", std::nullopt));
    }
    static void TearDownTestSuite() {
        s_env.clear();
        delete s_home;
    }

    // Each test gets its own folder holding the sysctl files and mount table, and the roots point
    // into it; the drop-in folder is not created here.
    LinuxOptiSystemTest() {
        for (const auto& [path, value] : kSysctls) {
            // A tunable's parent folders are made from its path, e.g. "sys/net/ipv4" for
            // "net/ipv4/tcp_sack".
            std::filesystem::create_directories((dir.Path() / "sys" / path).parent_path());
            test::WriteFile(dir.Path() / "sys" / path, value + "\n");
        }
        test::WriteFile(dir.Path() / "mountinfo", std::string(kMountInfo));
        roots.sysctlRoot = dir.Path() / "sys";
        roots.userManagerDropIns = dir.Path() / "config" / "systemd" / "user.conf.d";
        roots.mountInfo = dir.Path() / "mountinfo";
    }
    ~LinuxOptiSystemTest() override {
        // The suite's home is shared: leave the desktop keys as the next test expects them.
        for (const char* key : {"enable-animations"}) platform::WriteDesktopSetting(kInterface, key, std::nullopt);
        platform::WriteDesktopSetting("org.gnome.desktop.media-handling", "autorun-never", std::nullopt);
    }

    // Both roots are merged under the prefixes "run/" and "home/", so a write to either one shows
    // up as a difference.
    std::map<std::string, std::string> Everything() {
        std::map<std::string, std::string> all;
        for (const auto& [name, bytes] : Snapshot(dir.Path())) all["run/" + name] = bytes;
        for (const auto& [name, bytes] : Snapshot(s_home->Path())) all["home/" + name] = bytes;
        return all;
    }
    // One entry per item title, all with the same tick: true makes a pass apply every item and
    // false makes it restore them.
    std::vector<TOptiItemsForAdvanced> Select(OptimizerModel& model, bool ticked) {
        std::vector<TOptiItemsForAdvanced> selection;
        for (const OptiItem& item : model.Items()) selection.push_back({item.title, ticked});
        return selection;
    }

    static constexpr const char* kInterface = "org.gnome.desktop.interface";
    static inline test::TempDir* s_home = nullptr;
    static inline std::vector<std::unique_ptr<test::ScopedEnv>> s_env;
    test::TempDir dir;
    OptiSystemRoots roots;
};

TEST_F(LinuxOptiSystemTest, EverySettingIsAppliedAndRestoredInItsRoot) {
    // Desktop items are only exercised when both schemas are installed; the flag tells
    // LinuxOptiSystem whether to touch GSettings.
    const bool desktop = platform::DesktopSettingExists(kInterface, "enable-animations") &&
                         platform::DesktopSettingExists("org.gnome.desktop.media-handling", "autorun-never");
    roots.desktopSettings = desktop;
    platform::RegistryStore store(dir.Path() / "registry");
    StoreOptiRegistry registry(store);
    LinuxOptiSystem system(roots);
    // The journal file sits in the same temp registry folder as the store, so nothing outside the
    // test folder is written.
    OptimizerModel model({6, 1, "7", 2048}, registry, system,
                         OptiJournalFile(dir.Path() / "registry" / std::string(kOptiJournalFileName)));

    const auto before = Everything();
    // Detection must only read: everything under both roots is the same after it as before it.
    const std::vector<OptiRow> rows = *model.Detect();
    EXPECT_EQ(Everything(), before) << "detection wrote something";
    std::map<std::string, std::string> notes;
    // Notes are keyed by row id, which makes each one easy to check on its own.
    for (const OptiRow& row : rows) notes[row.id] = row.linuxNote;
    EXPECT_EQ(notes["network.3"], "net.ipv4.tcp_sack = 0");
    EXPECT_EQ(notes["system.4"], "DefaultTimeoutStopSec 未设置");
    EXPECT_EQ(notes["filesystem.5"], "/ 挂载: noatime（仅报告）");
    EXPECT_EQ(notes["system.3"], kRecordOnlyNote);

    // The pass must report no failures and leave privileged empty, since every setting here lives
    // in a temp root.
    const OptiPassResult optimised = *model.Pass(Select(model, true));
    EXPECT_EQ(optimised.failures, 0);
    EXPECT_TRUE(optimised.privileged.empty());
    const std::map<std::string, std::string> kOptimised = {
        {"net/ipv4/ip_default_ttl", "64"}, {"net/ipv4/ip_no_pmtu_disc", "0"},    {"net/ipv4/tcp_mtu_probing", "1"},
        {"net/ipv4/tcp_sack", "1"},        {"net/ipv4/tcp_window_scaling", "1"},
    };
    for (const auto& [path, value] : kOptimised) {
        EXPECT_EQ(test::ReadFile(roots.sysctlRoot / path), value + "\n") << path;
    }
    // The drop-in is found by its fixed name under the injected drop-in folder.
    const std::string dropIn = test::ReadFile(roots.userManagerDropIns / std::string(kOptiDropInName));
    EXPECT_NE(dropIn.find("[Manager]\nDefaultTimeoutStopSec=10s\n"), std::string::npos) << dropIn;
    if (desktop) {
        EXPECT_EQ(platform::ReadDesktopSetting(kInterface, "enable-animations"), "false");
        EXPECT_EQ(platform::ReadDesktopSetting("org.gnome.desktop.media-handling", "autorun-never"), "true");
        const std::string keyfile = test::ReadFile(s_home->Path() / "config" / "glib-2.0" / "settings" / "keyfile");
        EXPECT_NE(keyfile.find("enable-animations=false"), std::string::npos) << keyfile;
    }
    // The mount item only reports, so the mount table stays byte for byte as written.
    EXPECT_EQ(test::ReadFile(roots.mountInfo), std::string(kMountInfo));

    // Unticking every item restores each setting: the sysctl files get their starting values back,
    // the drop-in is removed and both desktop keys are reset.
    model.Pass(Select(model, false));
    for (const auto& [path, value] : kSysctls) EXPECT_EQ(test::ReadFile(roots.sysctlRoot / path), value + "\n") << path;
    EXPECT_FALSE(std::filesystem::exists(roots.userManagerDropIns / std::string(kOptiDropInName)));
    EXPECT_EQ(platform::ReadDesktopSetting(kInterface, "enable-animations"), std::nullopt);
    EXPECT_EQ(platform::ReadDesktopSetting("org.gnome.desktop.media-handling", "autorun-never"), std::nullopt);
    // The skip comes after the restore checks, so those still run when the schemas are missing.
    if (!desktop) GTEST_SKIP() << "the desktop schemas are not installed: their items only keep the registry value";
}

// A value written over another reads back exactly; a value of the wrong type, a missing schema and
// a missing key are all refused or reported absent.
TEST_F(LinuxOptiSystemTest, AnExistingUserValueComesBackExactly) {
    if (!platform::DesktopSettingExists(kInterface, "enable-animations")) {
        GTEST_SKIP() << "org.gnome.desktop.interface is not installed";
    }
    ASSERT_TRUE(platform::WriteDesktopSetting(kInterface, "enable-animations", "true"));
    ASSERT_TRUE(platform::WriteDesktopSetting(kInterface, "enable-animations", "false"));
    EXPECT_EQ(platform::ReadDesktopSetting(kInterface, "enable-animations"), "false");
    EXPECT_FALSE(platform::WriteDesktopSetting(kInterface, "enable-animations", "'not a boolean'"));
    EXPECT_FALSE(platform::WriteDesktopSetting("org.example.missing", "key", "true"));
    EXPECT_FALSE(platform::DesktopSettingExists(kInterface, "no-such-key"));
    // Resetting removes the user's value, so reading gives nothing, while the effective value is
    // expected to be "true" once no user value is left.
    ASSERT_TRUE(platform::WriteDesktopSetting(kInterface, "enable-animations", std::nullopt));
    EXPECT_EQ(platform::ReadDesktopSetting(kInterface, "enable-animations"), std::nullopt);
    EXPECT_EQ(platform::EffectiveDesktopSetting(kInterface, "enable-animations"), "true");
}

// Accepted paths are relative and made of non-empty segments; an empty path, an absolute path,
// "..", an empty segment, a trailing slash, a capital letter and a space are each rejected.
TEST(KernelTunables, PathsStayUnderTheRoot) {
    for (const char* good : {"net/ipv4/tcp_sack", "vm/swappiness", "kernel/sched_rt-period_us"}) {
        EXPECT_TRUE(platform::IsValidTunablePath(good)) << good;
    }
    for (const char* bad : {"", "/net/ipv4/tcp_sack", "net/../../etc/passwd", "net//x", "net/ipv4/", "Net/x", "a b"}) {
        EXPECT_FALSE(platform::IsValidTunablePath(bad)) << bad;
    }
    test::TempDir dir;
    // Writing to a tunable whose file does not exist fails and creates no folders on the way.
    EXPECT_EQ(platform::WriteKernelTunable(dir.Path(), "net/ipv4/missing", "1"), platform::TunableWrite::Failed);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "net"));
}

TEST(MountOptions, LastEntryOfAMountPointWins) {
    // A later overlay line for "/" comes after the ext4 one, so its options are the ones returned.
    const std::string table = std::string(kMountInfo) + "40 22 0:40 / / rw,relatime - overlay overlay rw\n";
    EXPECT_EQ(platform::MountOptionsOf(table, "/"), "rw,relatime");
    EXPECT_EQ(platform::MountOptionsOf(kMountInfo, "/"), "rw,noatime");
    // The mount point is matched after "\040" is turned back into a space.
    EXPECT_EQ(platform::MountOptionsOf(kMountInfo, "/home dir"), "rw,relatime");
    EXPECT_EQ(platform::MountOptionsOf(kMountInfo, "/srv"), std::nullopt);
    // AccessTimeMode picks out the access-time option present, strictatime even when lazytime is
    // also set, and gives "relatime" when none is listed.
    EXPECT_EQ(platform::AccessTimeMode("rw,noatime"), "noatime");
    EXPECT_EQ(platform::AccessTimeMode("rw,strictatime,lazytime"), "strictatime");
    EXPECT_EQ(platform::AccessTimeMode("rw"), "relatime");
}

}  // namespace
}  // namespace tessel
