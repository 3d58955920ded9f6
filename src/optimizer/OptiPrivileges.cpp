/*
 * Takes the sysctl writes the optimizer could not make itself, keeps only those the catalogue
 * names with small decimal values, and runs the helper through pkexec to make them. It also asks
 * the system to restart, falling back to two commands. The allow-list is built once from the
 * catalogue. OptiHelperArguments filters the writes against it, and ApplyPrivilegedSysctls spawns
 * the helper, waits for it and turns its exit status into the text to show.
 */
#include "optimizer/OptiPrivileges.h"

#include <algorithm>

#include "platform/Process.h"
#include "platform/SystemRestart.h"

namespace tessel {

bool IsPrivilegedSysctlAllowed(std::string_view path, std::string_view value) {
    // Built on the first call, from the catalogues of two sets of facts, so a sysctl named by
    // either one is allowed. A path named by both is listed twice, which only lengthens the
    // search.
    static const std::vector<std::string> kAllowed = [] {
        std::vector<std::string> paths;
        for (const OptiFacts& facts : {OptiFacts{5, 1, "XP", 0}, OptiFacts{6, 1, "7", 0}}) {
            for (const OptiItem& item : BuildOptiCatalogue(facts)) {
                for (const OptiCounterpart& setting : item.counterparts) {
                    if (setting.kind == OptiCounterpart::Kind::Sysctl) paths.push_back(setting.target);
                }
            }
        }
        return paths;
    }();
    // The path must match exactly, and the value must be 1 to 9 ASCII digits. For example "1" and
    // "262144" pass, while "", "-1", "1.5" and "1234567890" fail.
    if (std::ranges::find(kAllowed, path) == kAllowed.end()) return false;
    return !value.empty() && value.size() <= 9 &&
           std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> OptiHelperArguments(const std::vector<OptiPrivilegedWrite>& writes) {
    std::vector<std::string> arguments;
    for (const OptiPrivilegedWrite& write : writes) {
        // A write with no value (a removal) or of another kind is dropped, so the helper is only
        // ever asked to set values, never to remove them.
        if (write.setting.kind != OptiCounterpart::Kind::Sysctl || !write.value) continue;
        if (IsPrivilegedSysctlAllowed(write.setting.target, *write.value)) {
            // For example, target "net/ipv4/tcp_sack" with value "1" gives "net/ipv4/tcp_sack=1".
            arguments.push_back(write.setting.target + "=" + *write.value);
        }
    }
    return arguments;
}

std::string ApplyPrivilegedSysctls(const std::vector<OptiPrivilegedWrite>& writes,
                                   const std::filesystem::path& helper) {
    std::vector<std::string> arguments = OptiHelperArguments(writes);
    // When no write is allowed, no process is started and no password dialog appears; this counts
    // as success.
    if (arguments.empty()) return {};
    // The command becomes "pkexec <helper> path=value ...".
    arguments.insert(arguments.begin(), {"pkexec", helper.string()});
    platform::SpawnResult started = platform::Spawn(arguments);
    if (!started) return "找不到 pkexec，无法取得管理员权限，网络设置未修改。";
    const std::optional<platform::ExitStatus> status = started.child->Wait();
    // Anything other than success falls through to one of two texts. An unreadable status, a
    // signal, or any exit code outside 126, 127 and the helper's NoRight gets the general failure
    // text.
    if (status && status->Succeeded()) return {};
    // pkexec answers 126 when the user dismissed the dialog and 127 when not authorised.
    if (status && status->kind == platform::ExitStatus::Kind::Exited &&
        (status->code == 126 || status->code == 127 || status->code == static_cast<int>(OptiHelperExit::NoRight))) {
        return "未获得管理员权限，网络设置未修改。";
    }
    return "网络设置修改失败。";
}

bool RequestSystemRestart() {
    const platform::RestartResult restarted = platform::RestartComputer();
    // Only when logind refuses do the commands below run, in order; the first one that starts ends
    // the search.
    if (restarted.ok) return true;
    // logind refused or is not there: the desktop's own restart dialog or the service manager may
    // still be able to do it.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"gnome-session-quit", "--reboot"},
                                                    std::vector<std::string>{"systemctl", "reboot"}}) {
        platform::SpawnResult started = platform::Spawn(command);
        if (!started) continue;
        // The command is detached, not waited for, so true means a command was started, not that
        // the restart will happen.
        started.child->Detach();
        return true;
    }
    return false;
}

}  // namespace tessel
