/*
 * Reads, writes and describes the Linux counterparts of optimizer items, switching on each
 * setting's kind. The kinds are kernel tunables under a sysctl root, a systemd user-manager
 * drop-in file, desktop settings named as "schema key", and mount options reported from the mount
 * table. OptiSystemRoots::Machine picks those locations from the environment, and every access
 * goes through them. Available tells whether a setting can be reached, Read returns its current
 * value or nothing, and Write applies a value or, given nothing, undoes it. Describe builds one
 * line of text from Read or from the effective desktop value.
 */
#include "optimizer/LinuxOptiSystem.h"

#include <algorithm>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/DesktopSettings.h"
#include "platform/KernelTunables.h"
#include "platform/MountOptions.h"

namespace tessel {
namespace {

using Kind = OptiCounterpart::Kind;

constexpr std::string_view kManagerSection = "[Manager]";

// The value of `directive` in our drop-in; nothing when the drop-in or the line is missing.
std::optional<std::string> DropInValue(const std::filesystem::path& file, std::string_view directive) {
    // The read is given a 64 KiB size limit; a file that cannot be read gives nothing.
    const std::optional<std::string> text = platform::ReadWholeFile(file, std::size_t{64} * 1024);
    if (!text) return std::nullopt;
    const std::string prefix = std::string(directive) + "=";
    std::size_t start = 0;
    // Scans line by line and returns the text after the first line that starts with "directive=".
    // With directive "T", the line "T=90s" gives "90s". Lines are matched from their first
    // character, so an indented line does not match.
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string_view line(text->data() + start, end - start);
        if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// Splits at the first blank: "a.b.c key" gives "a.b.c" and "key". Text with no blank gives two
// empty strings.
std::pair<std::string, std::string> SplitDesktopTarget(std::string_view target) {
    const std::size_t blank = target.find(' ');
    if (blank == std::string_view::npos) return {};
    return {std::string(target.substr(0, blank)), std::string(target.substr(blank + 1))};
}

OptiSystemRoots OptiSystemRoots::Machine(const platform::EnvironmentLookup& environment) {
    OptiSystemRoots roots;
    roots.sysctlRoot = platform::kKernelTunableRoot;
    // A non-empty value of this environment variable replaces the default sysctl root.
    if (auto root = environment(std::string(kOptiSysctlRootVariable)); root && !root->empty()) roots.sysctlRoot = *root;
    roots.mountInfo = platform::kMountInfoPath;
    std::filesystem::path config;
    // XDG_CONFIG_HOME counts only as an absolute path; otherwise HOME/.config is used. With
    // neither, the drop-in folder stays empty, which makes the user-manager kind unavailable and
    // its writes fail.
    if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        config = *xdg;
    } else if (auto home = environment("HOME"); home && !home->empty()) {
        config = std::filesystem::path(*home) / ".config";
    }
    if (!config.empty()) roots.userManagerDropIns = config / "systemd" / "user.conf.d";
    return roots;
}

bool LinuxOptiSystem::Available(const OptiCounterpart& setting) const {
    switch (setting.kind) {
        case Kind::Sysctl:
            return platform::ReadKernelTunable(m_roots.sysctlRoot, setting.target).has_value();
        case Kind::UserManagerTimeout:
            // Only a known folder is needed; the drop-in file itself may not exist yet.
            return !m_roots.userManagerDropIns.empty();
        case Kind::DesktopSetting: {
            // The roots' desktopSettings flag must be set, and then the key must exist.
            if (!m_roots.desktopSettings) return false;
            const auto [schema, key] = SplitDesktopTarget(setting.target);
            return platform::DesktopSettingExists(schema, key);
        }
        case Kind::MountReport: {
            const std::optional<std::string> text =
                platform::ReadWholeFile(m_roots.mountInfo, std::size_t{4} * 1024 * 1024);
            return text && platform::MountOptionsOf(*text, setting.target).has_value();
        }
    }
    return false;
}

std::optional<std::string> LinuxOptiSystem::Read(const OptiCounterpart& setting) const {
    switch (setting.kind) {
        case Kind::Sysctl:
            return platform::ReadKernelTunable(m_roots.sysctlRoot, setting.target);
        case Kind::UserManagerTimeout:
            // Gives nothing when the drop-in or its line is missing, and Describe then shows a
            // fixed text instead of a value.
            return DropInValue(m_roots.userManagerDropIns / std::string(kOptiDropInName), setting.target);
        case Kind::DesktopSetting: {
            const auto [schema, key] = SplitDesktopTarget(setting.target);
            return platform::ReadDesktopSetting(schema, key);
        }
        case Kind::MountReport: {
            const std::optional<std::string> text =
                platform::ReadWholeFile(m_roots.mountInfo, std::size_t{4} * 1024 * 1024);
            return text ? platform::MountOptionsOf(*text, setting.target) : std::nullopt;
        }
    }
    return std::nullopt;
}

OptiSystem::WriteResult LinuxOptiSystem::Write(const OptiCounterpart& setting,
                                               const std::optional<std::string>& value) {
    switch (setting.kind) {
        case Kind::Sysctl: {
            // A sysctl always has a value: "absent" never comes from reading one.
            if (!value) return WriteResult::Failed;
            // NoRight is kept apart from Failed so the caller can tell a missing permission from
            // other failures.
            switch (platform::WriteKernelTunable(m_roots.sysctlRoot, setting.target, *value)) {
                case platform::TunableWrite::Done:
                    return WriteResult::Done;
                case platform::TunableWrite::NoRight:
                    return WriteResult::NoRight;
                case platform::TunableWrite::Failed:
                    break;
            }
            return WriteResult::Failed;
        }
        case Kind::UserManagerTimeout: {
            if (m_roots.userManagerDropIns.empty()) return WriteResult::Failed;
            const std::filesystem::path file = m_roots.userManagerDropIns / std::string(kOptiDropInName);
            std::error_code error;
            if (!value) {
                // Nothing means undo, so the drop-in is deleted. std::filesystem::remove reports
                // no error for a file that is already gone, so undoing twice still gives Done.
                std::filesystem::remove(file, error);
                return error ? WriteResult::Failed : WriteResult::Done;
            }
            // A line break would let the value add lines to the drop-in, so such values are
            // refused.
            if (value->find('\n') != std::string::npos) return WriteResult::Failed;
            std::filesystem::create_directories(m_roots.userManagerDropIns, error);
            if (error) return WriteResult::Failed;
            std::string text = "# Written by Tessel's optimizer; removed when the item is undone.\n" +
                               std::string(kManagerSection) + "\n" + setting.target + "=" + *value + "\n";
            // The whole file is replaced, whatever it held before, with a comment line, the
            // section line and one directive line.
            return platform::UpdateFileLocked(file, [&](const std::optional<std::string>&) { return text; })
                       ? WriteResult::Done
                       : WriteResult::Failed;
        }
        case Kind::DesktopSetting: {
            const auto [schema, key] = SplitDesktopTarget(setting.target);
            return platform::WriteDesktopSetting(schema, key, value) ? WriteResult::Done : WriteResult::Failed;
        }
        case Kind::MountReport:
            // Mount options are only reported, so a write to them always fails.
            break;
    }
    return WriteResult::Failed;
}

std::string LinuxOptiSystem::Describe(const OptiCounterpart& setting) const {
    switch (setting.kind) {
        case Kind::Sysctl: {
            std::string name = setting.target;
            // Example: target "vm/swappiness" reading "10" gives "vm.swappiness = 10". An
            // unreadable tunable shows "?".
            std::ranges::replace(name, '/', '.');
            return name + " = " + Read(setting).value_or("?");
        }
        case Kind::UserManagerTimeout: {
            const std::optional<std::string> value = Read(setting);
            return setting.target + (value ? " = " + *value : std::string(" 未设置"));
        }
        case Kind::DesktopSetting: {
            const auto [schema, key] = SplitDesktopTarget(setting.target);
            // Uses the effective value rather than Read, with "?" when there is none.
            return key + " = " + platform::EffectiveDesktopSetting(schema, key).value_or("?");
        }
        case Kind::MountReport: {
            const std::optional<std::string> options = Read(setting);
            // AccessTimeMode reduces the options to their access-time mode; unreadable options
            // show "?".
            return setting.target + " 挂载: " + (options ? platform::AccessTimeMode(*options) : std::string("?")) +
                   "（仅报告）";
        }
    }
    return {};
}

}  // namespace tessel
