// The built driver helper refuses before it does anything: without the superuser's right, and with
// arguments out of place. Only refused requests are ever given to it here.
#include <gtest/gtest.h>

#include "drivers/DriverHelperProtocol.h"
#include "drivers/TDriverInstallThread.h"
#include "platform/AdminRights.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

const std::filesystem::path kHelper = std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / std::string(kDriverHelperName);

TEST(DriverHelper, RefusesBeforeDoingAnything) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "package");
    const std::string package = "--package=" + (dir.Path() / "package").string();
    const std::string backup = "--backup=" + (dir.Path() / "backups").string();
    // Each request fails a check of its arguments; a run with the right still refuses it.
    const std::vector<std::vector<std::string>> requests = {
        {},
        {"--package=package", "--instance=TEST\\NONE\\0", "--version=1.0", backup, "--date=20240102"},
        {package, "--instance=TEST\\NONE\\0", "--version=1.0", backup, "--date=2024010"},
        {package, "--instance=TEST\\NONE\\0", "--version=1.0", backup, "--date=20240102", "--root=/"},
    };
    const int expected =
        static_cast<int>(platform::HasAdministratorRights() ? DriverHelperExit::Refused : DriverHelperExit::NoRight);
    for (const auto& request : requests) {
        std::vector<std::string> command{kHelper.string()};
        command.insert(command.end(), request.begin(), request.end());
        platform::SpawnOptions options;
        options.output = platform::OutputMode::Capture;
        options.error = platform::OutputMode::Discard;
        auto started = platform::Spawn(command, options);
        ASSERT_TRUE(started) << started.message;
        const auto output = started.child->ReadOutput();
        const auto status = started.child->Wait();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->kind, platform::ExitStatus::Kind::Exited);
        EXPECT_EQ(status->code, expected) << request.size();
        EXPECT_FALSE(ParseDriverHelperVerdict(output.output)) << output.output;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "backups"));
    }
}

// The real runner hands back the exit code and what was written to stdout.
TEST(DriverHelper, RunnerReportsExitAndOutput) {
    const auto refused = SpawnDriverHelper({kHelper.string()});
    EXPECT_TRUE(refused.started);
    EXPECT_EQ(refused.exitCode, static_cast<int>(platform::HasAdministratorRights() ? DriverHelperExit::Refused
                                                                                    : DriverHelperExit::NoRight));
    const auto missing = SpawnDriverHelper({(kHelper.parent_path() / "NoSuchHelper").string()});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.message.empty());
}

}  // namespace
}  // namespace tessel::drivers
