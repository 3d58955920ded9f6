// TesselOptiHelper: writes the optimizer's sysctls as the superuser. Started through pkexec with
// arguments "net/ipv4/tcp_sack=1"; every argument is checked before anything is written, so a
// request with one sysctl outside the catalogue (or a value that is not a small number) changes
// nothing. Without the superuser's right it refuses at once.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "optimizer/OptiPrivileges.h"
#include "platform/KernelTunables.h"

int main(int argc, char** argv) {
    using tessel::OptiHelperExit;
    if (!tessel::platform::HasTunableRight()) {
        (void)std::fputs("TesselOptiHelper: needs the superuser's right (start it through pkexec)\n", stderr);
        return static_cast<int>(OptiHelperExit::NoRight);
    }
    std::vector<std::pair<std::string, std::string>> writes;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        const std::size_t equals = argument.find('=');
        if (equals == std::string_view::npos ||
            !tessel::IsPrivilegedSysctlAllowed(argument.substr(0, equals), argument.substr(equals + 1))) {
            (void)std::fprintf(stderr, "TesselOptiHelper: refused: %s\n", argv[i]);
            return static_cast<int>(OptiHelperExit::Refused);
        }
        writes.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
    }
    int result = static_cast<int>(OptiHelperExit::Done);
    for (const auto& [path, value] : writes) {
        if (tessel::platform::WriteKernelTunable(tessel::platform::kKernelTunableRoot, path, value) !=
            tessel::platform::TunableWrite::Done) {
            (void)std::fprintf(stderr, "TesselOptiHelper: cannot write %s\n", path.c_str());
            result = static_cast<int>(OptiHelperExit::WriteFailed);
        }
    }
    return result;
}
