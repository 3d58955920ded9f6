/*
 * Checks ReadRunEnvironmentFacts and ReadThermalThrottleCount against proc and sys trees written
 * into a temporary folder: one full machine, and one where almost every file is missing.
 */
#include "platform/RunEnvironment.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

TEST(RunEnvironment, ReadsAFixtureMachine) {
    test::TempDir root;
    const auto proc = root.Path() / "proc";
    const auto sys = root.Path() / "sys";
    test::WriteFile(proc / "cpuinfo",
                    "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-1165G7 @ "
                    "2.80GHz\n\nprocessor\t: 1\nmodel name\t: another\n");
    test::WriteFile(proc / "meminfo", "MemTotal:       16384000 kB\nMemFree:         1000 kB\n");
    test::WriteFile(proc / "sys/kernel/osrelease", "6.1.0-18-amd64\n");
    test::WriteFile(sys / "devices/system/cpu/online", "0-3,6\n");
    test::WriteFile(sys / "devices/system/cpu/cpu0/cpufreq/scaling_governor", "powersave\n");
    test::WriteFile(sys / "devices/system/cpu/cpu0/thermal_throttle/core_throttle_count", "3\n");
    test::WriteFile(sys / "devices/system/cpu/cpu0/thermal_throttle/package_throttle_count", "10\n");
    test::WriteFile(sys / "devices/system/cpu/cpu1/thermal_throttle/core_throttle_count", "2");
    test::WriteFile(sys / "devices/system/cpu/cpufreq/thermal_throttle/core_throttle_count", "100\n");  // not a CPU

    // The model comes from the first processor's "model name" line, and the second processor's
    // line is ignored.
    const RunEnvironmentFacts facts = ReadRunEnvironmentFacts(proc, sys);
    EXPECT_EQ(facts.cpuModel, "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
    // "0-3,6" counts the range 0 to 3 as four processors and 6 as one, giving 5.
    EXPECT_EQ(facts.onlineProcessors, 5);
    // MemTotal is in kB: 16384000 / 1024 = 16000 MiB.
    EXPECT_EQ(facts.memoryMiB, 16000U);
    EXPECT_EQ(facts.kernelRelease, "6.1.0-18-amd64");
    EXPECT_EQ(facts.governor, "powersave");
    // The core and package counts of each cpuN folder are added: 3 + 10 + 2 = 15. The cpufreq
    // folder's 100 is not counted because that folder is not a CPU.
    EXPECT_EQ(ReadThermalThrottleCount(sys), 15U);
}

TEST(RunEnvironment, AnEmptyMachineReadsAsUnknown) {
    test::TempDir root;
    // An online list that cannot be parsed counts 0 processors, and the files that are missing
    // give empty strings and zeros.
    test::WriteFile(root / "sys/devices/system/cpu/online", "garbage\n");
    const RunEnvironmentFacts facts = ReadRunEnvironmentFacts(root / "proc", root / "sys");
    EXPECT_EQ(facts.cpuModel, "");
    EXPECT_EQ(facts.onlineProcessors, 0);
    EXPECT_EQ(facts.memoryMiB, 0U);
    EXPECT_EQ(facts.kernelRelease, "");
    EXPECT_EQ(facts.governor, "") << "no frequency scaling";
    EXPECT_EQ(ReadThermalThrottleCount(root / "sys"), 0U);
}

}  // namespace
}  // namespace tessel::platform
