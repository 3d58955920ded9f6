#pragma once
// The Linux settings of the optimizer's items on this machine, under injected roots so tests
// change only temp folders:
// - sysctls: files under `sysctlRoot` (/proc/sys); writes without the right answer NoRight and
//   go to the privileged helper;
// - the user service manager's stop time-out: our own drop-in "tessel-optimizer.conf" in
//   `userManagerDropIns` ($XDG_CONFIG_HOME/systemd/user.conf.d); "absent" is no drop-in;
// - the desktop's settings through GSettings (DesktopSettings.h), when the schema is installed;
// - mount options from `mountInfo`, only reported.
#include <filesystem>
#include <string>

#include "optimizer/OptiSystem.h"
#include "platform/SystemFolders.h"

namespace tessel {

/// Replaces /proc/sys, so a demonstration or a test of the whole program changes a copy.
inline constexpr std::string_view kOptiSysctlRootVariable = "TESSEL_SYSCTL_ROOT";

struct OptiSystemRoots {
    std::filesystem::path sysctlRoot;
    std::filesystem::path userManagerDropIns;
    std::filesystem::path mountInfo;
    bool desktopSettings = true;

    /// The machine's: /proc/sys (or $TESSEL_SYSCTL_ROOT), the user's systemd configuration
    /// ($XDG_CONFIG_HOME, else ~/.config), /proc/self/mountinfo.
    static OptiSystemRoots Machine(const platform::EnvironmentLookup& environment = platform::ProcessEnvironment());
};

/// The drop-in the optimizer owns; nothing else in the folder is touched.
inline constexpr std::string_view kOptiDropInName = "tessel-optimizer.conf";

class LinuxOptiSystem : public OptiSystem {
public:
    explicit LinuxOptiSystem(OptiSystemRoots roots) : m_roots(std::move(roots)) {}

    bool Available(const OptiCounterpart& setting) const override;
    std::optional<std::string> Read(const OptiCounterpart& setting) const override;
    WriteResult Write(const OptiCounterpart& setting, const std::optional<std::string>& value) override;
    std::string Describe(const OptiCounterpart& setting) const override;

    const OptiSystemRoots& Roots() const { return m_roots; }

private:
    OptiSystemRoots m_roots;
};

/// "schema key" split in two; empty parts when there is no blank.
std::pair<std::string, std::string> SplitDesktopTarget(std::string_view target);

}  // namespace tessel
