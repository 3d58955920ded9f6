// "Tessel --report": the service's detection printed as the detailed report, beside whatever runs.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/NamedMutex.h"
#include "platform/Pipe.h"
#include "platform/Process.h"
#include "service/ServiceNames.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// The build folder holding Tessel and the service executable, fixed at compile time.
const std::filesystem::path kProgramFolder = TESSEL_PROGRAM_BUILD_DIR;

// Runs 'Tessel --report' and captures stdout and stderr. A failed start or an unsuccessful exit is
// recorded as a test failure, but whatever output was read is still returned; after a failed start
// that output is empty.
platform::CapturedOutput RunReport() {
    platform::SpawnOptions options;
    options.output = platform::OutputMode::Capture;
    options.error = platform::OutputMode::Capture;
    auto report = platform::Spawn({(kProgramFolder / "Tessel").string(), "--report"}, options);
    EXPECT_TRUE(report) << report.message;
    if (!report) return {};
    // Output is read before Wait, so the child can finish writing while the test waits.
    auto output = report.child->ReadOutput(60s);
    const auto status = report.child->Wait(10s);
    EXPECT_TRUE(status && status->Succeeded()) << output.error;
    return output;
}

TEST(HardwareReportIntegration, ReportsTheRunningServicesDetectionAndLeavesItRunning) {
    test::ScopedRuntimeRoot root;
    test::TempDir dir;
    test::WriteFile(dir / "script.json", R"({ "records": [
        { "type": 4, "fields": { "processor": "Replay Processor 3000", "memory": "16 GB", "batteryPresent": 1 } },
        { "type": 16, "fields": { "productName": "Replay Battery", "designCapacity": 50000 } } ],
        "samples": [ { "cpuTemperature": 51, "cpuFan": 1900 } ] })");
    // The service replays the script at 50 times speed, and its records and sample become the
    // detection data the report prints.
    auto service = platform::Spawn({(kProgramFolder / kServiceExecutableName).string(), "--replay",
                                    (dir / "script.json").string(), "--time-scale", "50"});
    ASSERT_TRUE(service) << service.message;
    // Connecting to the pipe within 10 seconds confirms the service is listening before the report
    // runs, so the report finds this service.
    ASSERT_TRUE(platform::ConnectPipe(kServicePipeName, 10s));

    const auto output = RunReport();
    // Each expected line includes its padding and newline, so the value must sit in the exact
    // column and end the line.
    EXPECT_NE(output.output.find("  处理器            Replay Processor 3000\n"), std::string::npos) << output.output;
    EXPECT_NE(output.output.find("--------[ 电池 ]"), std::string::npos);
    EXPECT_NE(output.output.find("  出厂设计容量      50000 mWh\n"), std::string::npos);
    EXPECT_NE(output.output.find("  CPU温度:          51 ℃\n"), std::string::npos);
    // The power estimate follows: an unknown processor leaves it without a total.
    EXPECT_NE(output.output.find("--------[ 功耗估算 ]"), std::string::npos);
    // The memory value has more text after it on the line, so only the prefix ending in two spaces
    // is matched.
    EXPECT_NE(output.output.find("  内存              16 GB  "), std::string::npos) << output.output;
    // The unknown replay processor leaves a placeholder in the estimate's processor row, and a
    // prompt to pick models by hand follows.
    EXPECT_NE(output.output.find("  处理器            尚未选择\n"), std::string::npos);
    EXPECT_NE(output.output.find("部分硬件未能识别出型号，请手动选择硬件型号！"), std::string::npos);
    // No exit within 300ms shows the service outlived the report. It is then killed and reaped so
    // it does not outlive the test.
    EXPECT_FALSE(service.child->Wait(300ms).has_value()) << "a service the report did not start keeps running";
    service.child->Signal(SIGKILL);
    service.child->Wait();
}

TEST(HardwareReportIntegration, TheDesktopReplayMachineGetsAPowerTotalAndDiskVerdicts) {
    test::ScopedRuntimeRoot root;
    // The desktop replay file from the source tree has models the estimate can use, so a total is
    // expected.
    auto service =
        platform::Spawn({(kProgramFolder / kServiceExecutableName).string(), "--replay",
                         std::string(TESSEL_SOURCE_DIR) + "/resources/replay/desktop.json", "--time-scale", "50"});
    ASSERT_TRUE(service) << service.message;
    ASSERT_TRUE(platform::ConnectPipe(kServicePipeName, 10s));
    const auto output = RunReport();
    const auto header = output.output.find("--------[ 功耗估算 ]");
    ASSERT_NE(header, std::string::npos) << output.output;
    // Searching from the estimate header stops processor and card names earlier in the report from
    // matching.
    const std::string power = output.output.substr(header);
    EXPECT_NE(power.find("  处理器            AMD Ryzen 7 5800X  "), std::string::npos) << power;
    EXPECT_NE(power.find("  显卡              AMD RX 6600  "), std::string::npos) << power;
    const auto total = power.find("  功耗峰值          ");
    ASSERT_NE(total, std::string::npos) << power;
    // The total line runs to the next newline. Only its closing unit is checked, not the value.
    const std::string totalLine = power.substr(total, power.find('\n', total) - total);
    EXPECT_TRUE(totalLine.ends_with("瓦")) << totalLine;

    // Each disk's overall health, from the SMART tables the service replays.
    const auto health = output.output.find("--------[ 硬盘健康状况 ]");
    ASSERT_NE(health, std::string::npos) << output.output;
    // Finds a model's line after the health header. A missing model gives an empty string, so the
    // following find fails cleanly instead of reading past the output.
    const auto lineOf = [&](const std::string& model) {
        const auto start = output.output.find(model, health);
        return start == std::string::npos ? std::string()
                                          : output.output.substr(start, output.output.find('\n', start) - start);
    };
    EXPECT_NE(lineOf("WD_BLACK SN850X").find("良好"), std::string::npos) << output.output.substr(health);
    const std::string seagate = lineOf("ST2000DM008");
    EXPECT_NE(seagate.find("警告"), std::string::npos) << seagate;
    // The replayed SMART data must give this drive a warning and the number 16 on its line.
    EXPECT_NE(seagate.find("16"), std::string::npos) << seagate;
    service.child->Signal(SIGKILL);
    service.child->Wait();
}

TEST(HardwareReportIntegration, HelpPrintsTheOptionsInsteadOfAReport) {
    test::ScopedRuntimeRoot root;
    platform::SpawnOptions options;
    options.output = platform::OutputMode::Capture;
    options.error = platform::OutputMode::Capture;
    auto help = platform::Spawn({(kProgramFolder / "Tessel").string(), "--help"}, options);
    ASSERT_TRUE(help) << help.message;
    const auto output = help.child->ReadOutput(30s);
    const auto status = help.child->Wait(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->Succeeded()) << output.error;
    // rfind from position 0 tests only a prefix, so the output must begin with the usage line.
    EXPECT_EQ(output.output.rfind("usage: Tessel", 0), 0U) << output.output;
    EXPECT_EQ(output.output.find("--------["), std::string::npos) << "no report";
    // The ready mutex is absent, so --help returned without starting any service.
    EXPECT_FALSE(platform::NamedMutex::Exists(kServiceReadyMutex)) << "no service was started";
}

TEST(HardwareReportIntegration, StartsTheServiceForTheReportAndEndsItAfter) {
    test::ScopedRuntimeRoot root;
    const auto output = RunReport();
    EXPECT_NE(output.output.find("--------[ 处理器 ]"), std::string::npos) << output.error;
    EXPECT_NE(output.output.find("  内存              "), std::string::npos) << "this machine's memory";
    // The service it started is asked to end.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls every 20ms for up to 10 seconds, because the service the report started may take time
    // to end after being asked.
    while (platform::NamedMutex::Exists(kServiceReadyMutex) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(platform::NamedMutex::Exists(kServiceReadyMutex));
}

}  // namespace
}  // namespace tessel
