// The privileged helper as pkexec would start it. Tests never let it write: it is run without the
// superuser's right, or with requests it must refuse before writing anything.
#include "optimizer/OptiPrivileges.h"

#include <gtest/gtest.h>

#include "platform/KernelTunables.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

const std::filesystem::path kHelper = std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / std::string(kOptiHelperName);

std::optional<platform::ExitStatus> RunHelper(std::vector<std::string> arguments) {
    platform::SpawnOptions options;
    options.error = platform::OutputMode::Discard;
    platform::SpawnResult started = platform::Spawn(arguments, options);
    if (!started) return std::nullopt;
    return started.child->Wait(std::chrono::seconds(30));
}

TEST(OptiHelper, RefusesWithoutTheRight) {
    std::vector<std::string> command;
    if (platform::HasTunableRight()) command = {"runuser", "-u", "nobody", "--"};  // as a user without the right
    command.push_back(kHelper.string());
    command.push_back("net/ipv4/tcp_sack=1");
    const std::optional<std::string> before =
        platform::ReadKernelTunable(platform::kKernelTunableRoot, "net/ipv4/tcp_sack");
    const std::optional<platform::ExitStatus> status = RunHelper(command);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, platform::ExitStatus::Kind::Exited);
    EXPECT_EQ(status->code, static_cast<int>(OptiHelperExit::NoRight));
    EXPECT_EQ(platform::ReadKernelTunable(platform::kKernelTunableRoot, "net/ipv4/tcp_sack"), before);
}

TEST(OptiHelper, RefusesAnythingOutsideTheCatalogue) {
    if (!platform::HasTunableRight())
        GTEST_SKIP() << "without the superuser's right the helper refuses before it checks requests";
    // Only requests it must refuse: a mistake here must not be able to change this machine.
    for (const char* request : {"net/ipv4/ip_forward=1", "kernel/../net/ipv4/tcp_sack=1", "net/ipv4/tcp_sack=1 0",
                                "net/ipv4/tcp_sack", "net/ipv4/tcp_sack=-1", "net/ipv4/tcp_sack=1234567890"}) {
        const std::optional<platform::ExitStatus> status = RunHelper({kHelper.string(), request});
        ASSERT_TRUE(status) << request;
        EXPECT_EQ(status->code, static_cast<int>(OptiHelperExit::Refused)) << request;
    }
}

TEST(OptiHelper, ArgumentsCarryOnlyCatalogueSysctls) {
    const std::vector<OptiPrivilegedWrite> writes = {
        {{OptiCounterpart::Kind::Sysctl, "net/ipv4/tcp_sack", "1"}, "1"},
        {{OptiCounterpart::Kind::Sysctl, "net/ipv4/ip_default_ttl", "64"}, "128"},
        {{OptiCounterpart::Kind::Sysctl, "net/ipv4/ip_forward", "1"}, "1"},
        {{OptiCounterpart::Kind::Sysctl, "net/ipv4/tcp_sack", "1"}, std::nullopt},
        {{OptiCounterpart::Kind::DesktopSetting, "org.gnome.desktop.interface enable-animations", "false"}, "false"},
    };
    EXPECT_EQ(OptiHelperArguments(writes),
              (std::vector<std::string>{"net/ipv4/tcp_sack=1", "net/ipv4/ip_default_ttl=128"}));
    EXPECT_TRUE(ApplyPrivilegedSysctls({writes[2]}, kHelper).empty());  // nothing allowed: nothing started
}

}  // namespace
}  // namespace tessel
