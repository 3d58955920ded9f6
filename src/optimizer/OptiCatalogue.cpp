/*
 * Builds the optimiser's item list for one OS profile. Each Add function appends one category's
 * items in display order and tests OptiFacts both to leave out items that do not apply and to add
 * or drop single checks and writes. The small helper constructors keep an item's detection checks
 * and its optimise writes side by side, mostly naming the same value and number, so after writing,
 * detection finds the item optimal. Flags such as needsReboot, alwaysWrite, settingStatus and
 * optimalWhenUnwritable, and the Linux counterparts, are set before each item is moved into the
 * list.
 */
#include "optimizer/OptiCatalogue.h"

#include <utility>

namespace tessel {
namespace {

using Kind = OptiCheck::Kind;
using Linux = OptiCounterpart::Kind;

constexpr OptiHive kCu = OptiHive::CurrentUser;
constexpr OptiHive kLm = OptiHive::LocalMachine;

// Key paths shared by several items; kFeatures ends in a backslash so a feature name can be
// appended directly, as network.6 does.
constexpr const char* kDesktop = R"(Control Panel\Desktop)";
constexpr const char* kExplorer = R"(Software\Microsoft\Windows\CurrentVersion\Explorer)";
constexpr const char* kAdvanced = R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";
constexpr const char* kPolicies = R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)";
constexpr const char* kTcpip = R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters)";
constexpr const char* kLanman = R"(SYSTEM\CurrentControlSet\Services\LanmanWorkstation\Parameters)";
constexpr const char* kDnscache = R"(System\CurrentControlSet\Services\Dnscache\Parameters)";
constexpr const char* kMemory = R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)";
constexpr const char* kFeatures = R"(SOFTWARE\Microsoft\Internet Explorer\MAIN\FeatureControl\)";

// Dword and Text build equality checks; the half their kind does not read (text or number) is left
// empty or 0.
OptiCheck Dword(OptiHive hive, std::string key, std::string name, std::uint32_t number) {
    return {hive, std::move(key), std::move(name), Kind::DwordIs, number, {}};
}
OptiCheck Text(OptiHive hive, std::string key, std::string name, std::string text) {
    return {hive, std::move(key), std::move(name), Kind::StringIs, 0, std::move(text)};
}
// Takes any kind; number defaults to 0, which an Exists check does not look at.
OptiCheck Check(OptiHive hive, std::string key, std::string name, Kind kind, std::uint32_t number = 0) {
    return {hive, std::move(key), std::move(name), kind, number, {}};
}
// companion marks a write that goes with the item without being detected and whose failure is not
// counted; in this catalogue only ui.2's later-profile writes set it.
OptiWrite SetDword(OptiHive hive, std::string key, std::string name, std::uint32_t number, bool companion = false) {
    return {hive, std::move(key), std::move(name), OptiWrite::Kind::Set, OptiValue::Dword(number), companion};
}
OptiWrite SetText(OptiHive hive, std::string key, std::string name, std::string text) {
    return {hive, std::move(key), std::move(name), OptiWrite::Kind::Set, OptiValue::String(std::move(text)), false};
}
// A Delete carries an empty value, since removing a value needs none.
OptiWrite Delete(OptiHive hive, std::string key, std::string name) {
    return {hive, std::move(key), std::move(name), OptiWrite::Kind::Delete, {}, false};
}
// The path is relative to the sysctl root and uses slashes, as the files under /proc/sys are laid
// out.
OptiCounterpart Sysctl(std::string path, std::string value) {
    return {Linux::Sysctl, std::move(path), std::move(value)};
}

// Linux counterparts. Only settings with the item's own purpose are carried; every other item
// changes the registry stand-in alone and says so ("仅记录").
// - system 4 (end programs that hang): the user service manager's DefaultTimeoutStopSec, so a
//   program that ignores the stop request is ended after 10 s, as WaitToKillAppTimeout's 10000 ms.
// - user interface 2 (menu and window animations): the desktop's enable-animations.
// - file system 5 (last-access updates): the root file system's mount options, reported only;
//   remounting is the administrator's decision, not a page's.
// - file system 8 (autorun of removable media): the desktop's autorun-never.
// - network 1, 2, 3, 5: the IPv4 sysctls of the same mechanism (TTL, path-MTU discovery and its
//   black-hole probing, selective acknowledgements, window scaling for throughput).
void AddSystem(const OptiFacts& facts, std::vector<OptiItem>& items) {
    const OptiCategory c = OptiCategory::System;
    // These two timeout items exist only for major version 5 or below; their checks read the
    // string as a number, while the writes store the text form.
    if (facts.PreVista()) {
        items.push_back({"system.1",
                         c,
                         "优化程序的反应时间，加快系统处理速度",
                         {Check(kCu, kDesktop, "WaitToKillAppTimeout", Kind::StringNumberIs, 10000)},
                         {SetText(kCu, kDesktop, "WaitToKillAppTimeout", "10000")}});
        items.push_back({"system.2",
                         c,
                         "缩短因错误程序导致鼠标键盘无反应的等待时间",
                         {Check(kCu, kDesktop, "HungAppTimeout", Kind::StringNumberIs, 3000)},
                         {SetText(kCu, kDesktop, "HungAppTimeout", "3000")}});
    }
    items.push_back({"system.3",
                     c,
                     "当应用程序请求用户输入或获得焦点时，立即成为当前最上层的窗体",
                     {Dword(kCu, kDesktop, "ForegroundLockTimeout", 0)},
                     {SetDword(kCu, kDesktop, "ForegroundLockTimeout", 0)}});
    OptiItem endTasks{"system.4",
                      c,
                      "自动关闭无反应的程序，避免系统的“死机”隐患",
                      {Text(kCu, kDesktop, "AutoEndTasks", "1")},
                      {SetText(kCu, kDesktop, "AutoEndTasks", "1")}};
    endTasks.needsReboot = true;  // the service manager reads its drop-ins when it starts
    endTasks.counterparts = {{Linux::UserManagerTimeout, "DefaultTimeoutStopSec", "10s"}};
    items.push_back(std::move(endTasks));
    // ClearPageFileAtShutdown is left as it is: it keeps the page file from carrying data past a
    // shutdown, and a speed tweak has no business removing it.
    const std::uint32_t limit = IoPageLockLimit(facts.memoryMegabytes);
    // The lock limit depends on installed memory and is computed once, so the check and the write
    // use the same number: for 512 MB, IoPageLockLimit passes the steps up to 256 and returns the
    // 1000 MB step's 0x4000000. Only the limit is detected; the two deletions are ordinary,
    // non-companion writes.
    OptiItem memory{"system.5",
                    c,
                    "优化内存配置，加速程序（如：游戏）的运行速度",
                    {Dword(kLm, kMemory, "IoPageLockLimit", limit)},
                    {SetDword(kLm, kMemory, "IoPageLockLimit", limit), Delete(kLm, kMemory, "LargeSystemCache"),
                     Delete(kLm, kMemory, "DisablePagingExecutive")}};
    memory.needsReboot = true;
    items.push_back(std::move(memory));
    const std::string priority = R"(SYSTEM\CurrentControlSet\Control\PriorityControl)";
    OptiItem processor{"system.6",
                       c,
                       "优化处理器的资源分配，使多媒体应用（如：看电影）更为流畅",
                       {Dword(kLm, priority, "Win32PrioritySeparation", 38)},
                       {SetDword(kLm, priority, "Win32PrioritySeparation", 38)}};
    // On major 5 and below a second PriorityControl value joins both the checks and the writes, so
    // detection then needs both to hold.
    if (facts.PreVista()) {
        processor.checks.push_back(Dword(kLm, priority, "Win32PriorityControl", 38));
        processor.optimize.push_back(SetDword(kLm, priority, "Win32PriorityControl", 38));
    }
    items.push_back(std::move(processor));
}

void AddUserInterface(const OptiFacts& facts, std::vector<OptiItem>& items) {
    const OptiCategory c = OptiCategory::UserInterface;
    const std::string metrics = std::string(kDesktop) + R"(\WindowMetrics)";
    items.push_back({"ui.1",
                     c,
                     "关闭桌面无用的特殊效果，提高桌面显示和反应速度",
                     {Text(kCu, metrics, "MinAnimate", "0")},
                     {SetText(kCu, metrics, "MinAnimate", "0")}});
    OptiItem menus{"ui.2",
                   c,
                   "加快系统内各命令的显示和反应速度",
                   {Text(kCu, kDesktop, "MenuShowDelay", "0")},
                   {SetText(kCu, kDesktop, "MenuShowDelay", "0")}};
    // On Vista or later three visual-effect writes are added as companions: they are applied with
    // the menu delay, but detection still looks only at MenuShowDelay.
    if (facts.VistaOrLater()) {
        menus.optimize.push_back(
            SetDword(kCu, std::string(kExplorer) + R"(\VisualEffects)", "VisualFXSetting", 2, true));
        menus.optimize.push_back(SetDword(kCu, kAdvanced, "ListviewAlphaSelect", 0, true));
        menus.optimize.push_back(SetDword(kCu, kAdvanced, "TaskbarAnimations", 0, true));
    }
    // On Linux the same item turns off the desktop's animations, the value given in GVariant text.
    menus.counterparts = {{Linux::DesktopSetting, "org.gnome.desktop.interface enable-animations", "false"}};
    items.push_back(std::move(menus));
    // PreSeven holds for major 5 and below and for 6.0, so this class-root item is left out on,
    // for example, major 6 minor 1.
    if (facts.PreSeven()) {
        const std::string clsid = R"(CLSID\{00021400-0000-0000-C000-000000000046})";
        items.push_back({"ui.3",
                         c,
                         "优化开始菜单与程序组的显示速度",
                         {Text(OptiHive::ClassesRoot, clsid, "MenuShowDelay", "1")},
                         {SetText(OptiHive::ClassesRoot, clsid, "MenuShowDelay", "1")}});
    }
    items.push_back({"ui.4",
                     c,
                     "优化程序进程，独立进程优先级，避免系统“死机”",
                     {Dword(kCu, kExplorer, "DesktopProcess", 1)},
                     {SetDword(kCu, kExplorer, "DesktopProcess", 1)}});
    // Needs both a major version of 6 or more and the short name "Vista"; VistaOrLater alone would
    // also admit later profiles.
    if (facts.VistaOrLater() && facts.osName == "Vista") {
        items.push_back({"ui.5",
                         c,
                         "Windows Vista的资源管理器中显示菜单",
                         {Dword(kCu, kPolicies, "AlwaysShowClassicMenu", 1)},
                         {SetDword(kCu, kPolicies, "AlwaysShowClassicMenu", 1)}});
    }
    // The two hover-time items are for Vista-or-later profiles except those named "2008" and "8".
    if (facts.VistaOrLater() && facts.osName != "2008" && facts.osName != "8") {
        items.push_back({"ui.6",
                         c,
                         "加快Aero Snap显示速度，更快看到窗口缩略图",
                         {Dword(kCu, kAdvanced, "ExtendedUIHoverTime", 0)},
                         {SetDword(kCu, kAdvanced, "ExtendedUIHoverTime", 0)}});
        items.push_back({"ui.7",
                         c,
                         "加快Aero Peek透视桌面功能的显示速度",
                         {Dword(kCu, kAdvanced, "DesktopLivePreviewHoverTime", 0)},
                         {SetDword(kCu, kAdvanced, "DesktopLivePreviewHoverTime", 0)}});
    }
    const std::string winlogon = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)";
    items.push_back({"ui.8",
                     c,
                     "优化用户界面组件，当发生异常后自动刷新，防止系统“死机”",
                     {Dword(kLm, winlogon, "AutoRestartShell", 1)},
                     {SetDword(kLm, winlogon, "AutoRestartShell", 1)}});
}

void AddFileSystem(const OptiFacts& facts, std::vector<OptiItem>& items) {
    const OptiCategory c = OptiCategory::FileSystem;
    // Both defragmentation items need Vista or later and a short name other than "2000"; each sets
    // needsReboot and settingStatus in one chained assignment so the page shows the setting status
    // while writing.
    if (facts.VistaOrLater() && facts.osName != "2000") {
        const std::string boot = R"(SOFTWARE\Microsoft\Dfrg\BootOptimizeFunction)";
        OptiItem bootItem{"filesystem.1",
                          c,
                          "自动优化启动分区",
                          {Text(kLm, boot, "Enable", "Y")},
                          {SetText(kLm, boot, "Enable", "Y")}};
        bootItem.needsReboot = bootItem.settingStatus = true;
        items.push_back(std::move(bootItem));
        const std::string layout = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\OptimalLayout)";
        OptiItem layoutItem{"filesystem.2",
                            c,
                            "自动优化硬盘数据存储",
                            {Dword(kLm, layout, "EnableAutoLayout", 1)},
                            {SetDword(kLm, layout, "EnableAutoLayout", 1)}};
        layoutItem.needsReboot = layoutItem.settingStatus = true;
        items.push_back(std::move(layoutItem));
    }
    const std::string aeDebug = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\AeDebug)";
    items.push_back({"filesystem.3",
                     c,
                     "关闭系统自动调试功能，提高系统性能",
                     {Text(kLm, aeDebug, "Auto", "0")},
                     {SetText(kLm, aeDebug, "Auto", "0")}});
    const std::string reporting = R"(SOFTWARE\Microsoft\PCHealth\ErrorReporting)";
    // Detection reads only DoReport; ShowUI is written alongside as a non-companion write.
    items.push_back({"filesystem.4",
                     c,
                     "禁止系统自动生成错误报告，加快系统反应速度",
                     {Dword(kLm, reporting, "DoReport", 0)},
                     {SetDword(kLm, reporting, "DoReport", 0), SetDword(kLm, reporting, "ShowUI", 0)}});
    const std::string fileSystem = R"(SYSTEM\CurrentControlSet\Control\FileSystem)";
    OptiItem lastAccess{"filesystem.5",
                        c,
                        "优化文件系统（NTFS）的管理，提高文件系统反应时间",
                        {Dword(kLm, fileSystem, "NtfsDisableLastAccessUpdate", 1)},
                        {SetDword(kLm, fileSystem, "NtfsDisableLastAccessUpdate", 1)}};
    lastAccess.needsReboot = true;
    // The Linux side only reports the root mount's options, so the counterpart's value is left
    // empty.
    lastAccess.counterparts = {{Linux::MountReport, "/", {}}};
    items.push_back(std::move(lastAccess));
    const std::string session = R"(SYSTEM\CurrentControlSet\Control\Session Manager)";
    // AutoChkTimeout is detected with DwordBelow 6 while 5 is written, so any existing value from
    // 0 to 5 already counts as optimal.
    OptiItem disk{
        "filesystem.6",
        c,
        "优化磁盘访问性能，提升磁盘数据的读写能力。",
        {Dword(kCu, kPolicies, "NoLowDiskSpaceChecks", 1), Check(kLm, session, "AutoChkTimeout", Kind::DwordBelow, 6)},
        {SetDword(kLm, session, "AutoChkTimeout", 5), SetDword(kCu, kPolicies, "NoLowDiskSpaceChecks", 1)}};
    disk.needsReboot = true;
    items.push_back(std::move(disk));
    // StringNumberAtLeast 2000 accepts a larger count such as "4096" as optimal; a missing or
    // non-numeric value reads as 0 and fails, leading to a write of "2000".
    OptiItem icons{"filesystem.7",
                   c,
                   "加大系统的图标缓冲，提高系统的开机速度",
                   {Check(kLm, kExplorer, "Max Cached Icons", Kind::StringNumberAtLeast, 2000)},
                   {SetText(kLm, kExplorer, "Max Cached Icons", "2000")}};
    icons.needsReboot = true;
    items.push_back(std::move(icons));
    OptiItem autorun{"filesystem.8",
                     c,
                     "禁止光驱U盘等外设自动播放，防止被病毒感染。",
                     {Dword(kCu, kPolicies, "NoDriveTypeAutoRun", 221)},
                     {SetDword(kCu, kPolicies, "NoDriveTypeAutoRun", 221)}};
    // alwaysWrite rewrites the autorun policy even when detection already finds 221; on Linux the
    // desktop's autorun-never key is set to true.
    autorun.alwaysWrite = true;
    autorun.counterparts = {{Linux::DesktopSetting, "org.gnome.desktop.media-handling autorun-never", "true"}};
    items.push_back(std::move(autorun));
}

void AddNetwork(const OptiFacts& facts, std::vector<OptiItem>& items) {
    const OptiCategory c = OptiCategory::Network;
    // Every item passed through this lambda is marked needsReboot; network.6 and network.8 are
    // pushed directly and keep needsReboot false.
    auto network = [&](OptiItem item) {
        item.needsReboot = true;  // the stack reads its parameters when it starts
        items.push_back(std::move(item));
    };
    OptiItem ttl{"network.1",
                 c,
                 "优化默认分组报文寿命，减少带宽损耗，提高网络有效带宽",
                 {Dword(kLm, kTcpip, "DefaultTTL", 64)},
                 {SetDword(kLm, kTcpip, "DefaultTTL", 64)}};
    ttl.counterparts = {Sysctl("net/ipv4/ip_default_ttl", "64")};
    network(std::move(ttl));
    // Detection only requires both values to exist, whatever they hold, while the optimisation
    // writes 1 to each; the Linux counterparts set ip_no_pmtu_disc to 0 and tcp_mtu_probing to 1.
    OptiItem mtu{"network.2",
                 c,
                 "启用最大传输单元大小自动探测、黑洞路由器探测，提高网速",
                 {Check(kLm, kTcpip, "EnablePMTUDiscovery", Kind::Exists),
                  Check(kLm, kTcpip, "EnablePMTUBHDetect", Kind::Exists)},
                 {SetDword(kLm, kTcpip, "EnablePMTUDiscovery", 1), SetDword(kLm, kTcpip, "EnablePMTUBHDetect", 1)}};
    mtu.counterparts = {Sysctl("net/ipv4/ip_no_pmtu_disc", "0"), Sysctl("net/ipv4/tcp_mtu_probing", "1")};
    network(std::move(mtu));
    // TcpMaxDupAcks is written together with the SACK option but is not detected.
    OptiItem sack{"network.3",
                  c,
                  "优化网络快速转发机制，提高上网速度",
                  {Dword(kLm, kTcpip, "SackOpts", 1)},
                  {SetDword(kLm, kTcpip, "SackOpts", 1), SetDword(kLm, kTcpip, "TcpMaxDupAcks", 2)}};
    sack.counterparts = {Sysctl("net/ipv4/tcp_sack", "1")};
    network(std::move(sack));
    const std::string netBt = R"(SYSTEM\CurrentControlSet\Services\NetBT\Parameters)";
    network({"network.4",
             c,
             "优化网络WINS名称查询时间，增强网络数据传输能力",
             {Dword(kLm, netBt, "NameSrvQueryTimeout", 3000)},
             {SetDword(kLm, netBt, "NameSrvQueryTimeout", 3000)}});
    // As with network.2, the workstation limits are only tested for existence, so any existing
    // values count as optimal.
    OptiItem lanman{"network.5",
                    c,
                    "优化网络参数设置，提升网络性能与数据吞吐量",
                    {Check(kLm, kLanman, "MaxCmds", Kind::Exists), Check(kLm, kLanman, "MaxThreads", Kind::Exists),
                     Check(kLm, kLanman, "MaxCollectionCount", Kind::Exists)},
                    {SetDword(kLm, kLanman, "MaxCmds", 30), SetDword(kLm, kLanman, "MaxThreads", 30),
                     SetDword(kLm, kLanman, "MaxCollectionCount", 32)}};
    // On major 5 and below a policy value joins as both a check and a write.
    if (facts.PreVista()) {
        const std::string psched = R"(SOFTWARE\Policies\Microsoft\Windows\Psched)";
        lanman.checks.push_back(Dword(kLm, psched, "NonBestEffortLimit", 0));
        lanman.optimize.push_back(SetDword(kLm, psched, "NonBestEffortLimit", 0));
    }
    lanman.counterparts = {Sysctl("net/ipv4/tcp_window_scaling", "1")};
    network(std::move(lanman));
    const std::string internet = R"(Software\Microsoft\Windows\CurrentVersion\Internet Settings)";
    const std::string perServer = std::string(kFeatures) + "FEATURE_MAXCONNECTIONSPERSERVER";
    const std::string per10Server = std::string(kFeatures) + "FEATURE_MAXCONNECTIONSPER1_0SERVER";
    OptiItem connections{
        "network.6",
        c,
        "增加IE连接数，提升IE网络访问能力",
        {Dword(kCu, internet, "MaxConnectionsPerServer", 10), Dword(kCu, internet, "MaxConnectionsPer1_0Server", 10),
         Dword(kLm, perServer, "iexplore.exe", 10), Dword(kLm, per10Server, "iexplore.exe", 10)},
        {SetDword(kCu, internet, "MaxConnectionsPerServer", 10),
         SetDword(kCu, internet, "MaxConnectionsPer1_0Server", 10), SetDword(kLm, perServer, "iexplore.exe", 10),
         SetDword(kLm, per10Server, "iexplore.exe", 10)}};
    // The item counts as optimal even when one of its four values cannot be written.
    connections.optimalWhenUnwritable = true;
    items.push_back(std::move(connections));
    if (facts.PreVista()) {
        // Starts with empty lists and fills them from one table, so each name gets a check and a
        // write with the same number.
        OptiItem dns{"network.7", c, "优化DNS，加快DNS的解析速度", {}, {}};
        const std::pair<const char*, std::uint32_t> kDns[] = {{"NegativeSOACacheTime", 0},
                                                              {"NetFailureCacheTime", 0},
                                                              {"MaxCacheEntryTtlLimit", 10800},
                                                              {"MaxCacheTtl", 10800},
                                                              {"MaxNegativeCacheTtl", 0}};
        for (const auto& [name, number] : kDns) {
            dns.checks.push_back(Dword(kLm, kDnscache, name, number));
            dns.optimize.push_back(SetDword(kLm, kDnscache, name, number));
        }
        network(std::move(dns));
        items.push_back({"network.8",
                         c,
                         "优化局域网连接",
                         {Dword(kCu, kAdvanced, "NoNetCrawling", 1)},
                         {SetDword(kCu, kAdvanced, "NoNetCrawling", 1)}});
    }
}

}  // namespace

// Network has no return inside the switch; it, and any value outside the enumeration, falls to the
// final return and gets the network heading.
std::string_view CategoryTitle(OptiCategory category) {
    switch (category) {
        case OptiCategory::System:
            return "系统稳定与速度优化";
        case OptiCategory::UserInterface:
            return "用户界面稳定与速度优化";
        case OptiCategory::FileSystem:
            return "文件系统优化";
        case OptiCategory::Network:
            break;
    }
    return "网络安全与速度优化";
}

// Returns the limit of the first step whose upTo is at least megabytes, so bounds are inclusive:
// 64 MB gives 0x200000, 65 MB gives 0x400000, anything above 1000 MB gives 0x8000000, and
// OptiFacts' default of 0 falls in the first step.
std::uint32_t IoPageLockLimit(std::uint64_t megabytes) {
    struct Step {
        std::uint64_t upTo;
        std::uint32_t limit;
    };
    static constexpr Step kSteps[] = {{64, 0x200000},   {96, 0x400000},   {128, 0x800000},
                                      {192, 0x1000000}, {256, 0x2000000}, {1000, 0x4000000}};
    for (const Step& step : kSteps) {
        if (megabytes <= step.upTo) return step.limit;
    }
    return 0x8000000;
}

// Categories are appended in the order of kOptiCategories; the Add functions only push, so items
// keep their insertion order within each category.
std::vector<OptiItem> BuildOptiCatalogue(const OptiFacts& facts) {
    std::vector<OptiItem> items;
    AddSystem(facts, items);
    AddUserInterface(facts, items);
    AddFileSystem(facts, items);
    AddNetwork(facts, items);
    return items;
}

}  // namespace tessel
