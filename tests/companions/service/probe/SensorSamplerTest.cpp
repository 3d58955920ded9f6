#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProbeTestSupport.h"
#include "probe/HardwareProbe.h"

namespace tessel::probe {
namespace {

TEST(SensorSampler, LaptopSample) {
    SensorSampler sampler(test::Machine("laptop"));
    const SensorSample sample = sampler.Sample();
    EXPECT_EQ(sample.cpuTemperature, 52);      // coretemp "Package id 0"
    EXPECT_EQ(sample.graphicsTemperature, 0);  // no sensor
    EXPECT_EQ(sample.diskTemperature, 39);     // the NVMe main disk, 38.85 °C
    EXPECT_EQ(sample.boardTemperature, 45);    // acpitz
    EXPECT_EQ(sample.batteryTemperature, 0);
    EXPECT_EQ(sample.cpuFan, 2400);  // the embedded controller's fan
    EXPECT_EQ(sample.cpuUsage, 0);   // the same /proc/stat as at construction
    EXPECT_EQ(sample.memoryLoad, 25);
    EXPECT_EQ(sample.battery.powerState.Text(), "正在充电");
    EXPECT_EQ(sample.battery.chargeLevel, 81);
    EXPECT_EQ(sample.battery.timeToFull.Text(), "50 分钟");
}

TEST(SensorSampler, DesktopSample) {
    SensorSampler sampler(test::Machine("desktop"));
    const SensorSample sample = sampler.Sample();
    EXPECT_EQ(sample.cpuTemperature, 56);                     // k10temp "Tctl" (no "Tdie")
    EXPECT_EQ(sample.graphicsTemperature, 45);                // amdgpu "edge"
    EXPECT_EQ(sample.diskTemperature, 42);                    // the NVMe disk holding "/", not the SATA disk's 34
    EXPECT_EQ(sample.boardTemperature, 33);                   // nct6798 "SYSTIN"
    EXPECT_EQ(sample.cpuFan, 1180);                           // the first turning fan
    EXPECT_EQ(sample.battery.powerState.Text(), "交流电源");  // no power supply at all
    EXPECT_FALSE(sample.battery.remainingTime.Present());

    // A virtual machine: no sensor of any kind.
    const SensorSample vm = SensorSampler(test::Machine("vm")).Sample();
    EXPECT_EQ(vm.cpuTemperature, 0);
    EXPECT_EQ(vm.boardTemperature, 0);
    EXPECT_EQ(vm.cpuFan, -1);
    EXPECT_EQ(vm.battery.powerState.Text(), "交流电源");
    EXPECT_GT(vm.memoryLoad, 0);
}

TEST(SensorSampler, LoadsAreDeltasSinceTheLastReading) {
    tessel::test::TempDir tree;
    const auto stat = tree / "proc/stat";
    test::Put(stat, "cpu  100 0 100 700 100 0 0 0 0 0\n");
    test::Put(tree / "proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 250 kB\n");
    SensorSampler sampler(SysRoot(tree.Path().string()));

    // 100 more busy ticks of 400: 25 %.
    test::Put(stat, "cpu  150 0 150 900 200 0 0 0 0 0\n");
    LoadUpdate loads = sampler.Loads();
    EXPECT_EQ(loads.cpuUsage, 25);
    EXPECT_EQ(loads.memoryLoad, 75);
    // Sample and Loads share the baseline: 300 busy of 300.
    test::Put(stat, "cpu  300 0 300 900 200 0 0 0 0 0\n");
    EXPECT_EQ(sampler.Sample().cpuUsage, 100);
    // A reading right after the last one (a sample just after a load update) has no interval to
    // measure: it repeats the last load, however busy those few ticks were, and keeps the baseline.
    test::Put(stat, "cpu  300 0 300 900 200 0 0 0 0 0\n");
    EXPECT_EQ(sampler.Loads().cpuUsage, 100);
    test::Put(stat, "cpu  300 0 300 919 200 0 0 0 0 0\n");  // 19 idle ticks
    EXPECT_EQ(sampler.Sample().cpuUsage, 100);
    // The next reading measures from the kept baseline: 50 busy of 100.
    test::Put(stat, "cpu  350 0 300 950 200 0 0 0 0 0\n");
    EXPECT_EQ(sampler.Loads().cpuUsage, 50);
    // An unreadable /proc/stat gives 0 and keeps the baseline for the next reading.
    std::filesystem::remove(stat);
    EXPECT_EQ(sampler.Loads().cpuUsage, 0);
    test::Put(stat, "cpu  400 0 300 1000 200 0 0 0 0 0\n");
    EXPECT_EQ(sampler.Loads().cpuUsage, 50);
}

}  // namespace
}  // namespace tessel::probe
