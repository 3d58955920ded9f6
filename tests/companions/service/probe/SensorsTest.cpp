/*
 * Checks reading of hwmon chips and power supplies and the selections and texts built from them.
 * Chip(), Battery() and Mains() make in-memory records, so SelectCpuTemperature, SelectCpuFan,
 * BatteryStatusBlock and the rest are tried case by case without a tree, while ReadHwmonChips and
 * ReadPowerSupplies are checked against the committed desktop and laptop trees. Inputs keep sysfs
 * units, millidegrees and micro-units, and selected temperatures come back in whole degrees,
 * rounded to nearest: 64400 gives 64 and 55500 gives 56.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProbeTestSupport.h"
#include "probe/Hwmon.h"
#include "probe/PowerSupply.h"
#include "probe/ProbeFiles.h"

namespace tessel::probe {
namespace {

using test::Machine;

// The record's order is name, device, temperatures, fans; the helper takes device last so most
// cases can leave it and the fans out.
HwmonChip Chip(std::string name, std::vector<HwmonSensor> temperatures, std::vector<HwmonSensor> fans = {},
               std::string device = {}) {
    return {std::move(name), std::move(device), std::move(temperatures), std::move(fans)};
}

// ---- hwmon ----

TEST(Hwmon, ReadsChipsWithLabelsAndDevices) {
    // The desktop tree has five chips, each reading kept raw: Tctl stays 56250 millidegrees here
    // and is rounded only by the selectors.
    const auto chips = ReadHwmonChips(Machine("desktop"));
    ASSERT_EQ(chips.size(), 5u);
    EXPECT_EQ(chips[0].name, "k10temp");
    ASSERT_EQ(chips[0].temperatures.size(), 2u);
    EXPECT_EQ(chips[0].temperatures[0].label, "Tctl");
    EXPECT_EQ(chips[0].temperatures[0].value, 56250);
    EXPECT_EQ(chips[1].name, "amdgpu");
    ASSERT_EQ(chips[2].fans.size(), 3u);
    EXPECT_EQ(chips[2].fans[1].label, "fan2");  // no label file: the file stem
    EXPECT_EQ(chips[2].fans[1].value, 1180);
    // The device folder resolved through the tree's links, as a machine path.
    EXPECT_EQ(chips[4].device, "/sys/devices/pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0");
    // A tree without hwmon gives no chips rather than an error.
    tessel::test::TempDir empty;
    EXPECT_TRUE(ReadHwmonChips(SysRoot(empty.Path().string())).empty());
}

// Each case holds one chip list against the same zones and shows one step of the order of
// preference; a reading of 127000 is treated as a disconnected sensor and skipped.
TEST(Hwmon, ProcessorTemperaturePreference) {
    const std::vector<ThermalZone> zones = {{"acpitz", 40000}, {"x86_pkg_temp", 61000}};
    struct Case {
        const char* what;
        std::vector<HwmonChip> chips;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {"package sensor over the cores", {Chip("coretemp", {{"Core 0", 70000}, {"Package id 0", 64400}})}, 64},
        {"Tdie over Tctl (Tctl carries an offset)", {Chip("k10temp", {{"Tctl", 75000}, {"Tdie", 65000}})}, 65},
        {"Tctl alone", {Chip("zenpower", {{"Tctl", 55500}})}, 56},
        {"coretemp without labels", {Chip("coretemp", {{"temp1", 47000}})}, 47},
        {"a disconnected reading is skipped", {Chip("coretemp", {{"Package id 0", 127000}, {"Core 0", 50000}})}, 50},
        {"the package thermal zone without a chip", {Chip("nvme", {{"Composite", 30000}})}, 61},
    };
    for (const auto& c : cases) EXPECT_EQ(SelectCpuTemperature(c.chips, zones), c.expected) << c.what;
    // A lone acpitz zone is no processor reading, so only x86_pkg_temp serves as the zone
    // fallback.
    EXPECT_FALSE(SelectCpuTemperature({}, {{"acpitz", 40000}}));
}

TEST(Hwmon, GraphicsDiskAndBoard) {
    const std::vector<HwmonChip> chips = {
        Chip("amdgpu", {{"junction", 80000}, {"edge", 60000}}),
        Chip("drivetemp", {{"temp1", 35000}}, {}, "/sys/devices/x/0:0:0:0"),
        Chip("nvme", {{"Sensor 1", 50000}, {"Composite", 44000}}, {}, "/sys/devices/y/nvme/nvme0"),
        Chip("it8686", {{"temp1", 30000}, {"Motherboard", 31000}}),
    };
    EXPECT_EQ(SelectGraphicsTemperature(chips), 60);  // "edge", not the hotter junction
    EXPECT_EQ(SelectGraphicsTemperature({Chip("nouveau", {{"temp1", 52000}})}), 52);
    // A graphics chip with no temperature sensor yields nothing.
    EXPECT_FALSE(SelectGraphicsTemperature({Chip("i915", {})}));
    // The disk's temperature is the main disk's, found by its device.
    EXPECT_EQ(SelectDiskTemperature(chips, "/sys/devices/y/nvme/nvme0"), 44);
    EXPECT_EQ(SelectDiskTemperature(chips, "/sys/devices/x/0:0:0:0"), 35);
    // An unknown or empty device path matches no chip.
    EXPECT_FALSE(SelectDiskTemperature(chips, "/sys/devices/z"));
    EXPECT_FALSE(SelectDiskTemperature(chips, ""));
    // The it8686 label "Motherboard" gives 31, preferred to both its unlabelled sensor and the 40
    // °C acpitz zone.
    EXPECT_EQ(SelectBoardTemperature(chips, {{"acpitz", 40000}}), 31);
    // A Super-I/O chip without a board label is not guessed at: the ACPI zone stands in.
    EXPECT_EQ(SelectBoardTemperature({Chip("nct6798", {{"CPUTIN", 45000}})}, {{"acpitz", 27800}}), 28);
    // A board-like label on a processor chip counts for nothing, and with no zones there is no
    // result.
    EXPECT_FALSE(SelectBoardTemperature({Chip("coretemp", {{"SYSTIN", 45000}})}, {}));
}

// SelectCpuFan returns rpm, 0 for a fan found but still and -1 for no fan: a fan labelled for the
// processor wins even at 0, otherwise the first turning fan; a lone fan at rest reads 0 on the
// thinkpad chip but -1 as an unconnected nct6798 header.
TEST(Hwmon, ProcessorFanPreference) {
    struct Case {
        const char* what;
        std::vector<HwmonChip> chips;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"a fan labelled for the processor", {Chip("nct6798", {}, {{"fan1", 900}, {"CPU Fan", 1500}})}, 1500},
        {"labelled but standing still", {Chip("asus_ec_sensors", {}, {{"cpu_fan", 0}, {"fan2", 700}})}, 0},
        {"the first turning fan", {Chip("nct6798", {}, {{"fan1", 0}, {"fan2", 1180}})}, 1180},
        {"a laptop's only fan at rest", {Chip("thinkpad", {}, {{"fan1", 0}})}, 0},
        {"an unconnected board header is no fan", {Chip("nct6798", {}, {{"fan1", 0}})}, -1},
        {"no fan sensor", {Chip("coretemp", {{"Core 0", 40000}})}, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(SelectCpuFan(c.chips), c.expected) << c.what;
}

// ---- power supplies ----

PowerSupply Battery(std::string status) {
    // Energies in µWh and power in µW: 32 Wh now, 50 Wh full, 56 Wh design, drawing 23.132 W.
    PowerSupply battery;
    battery.name = "BAT0";
    battery.type = "Battery";
    battery.status = std::move(status);
    battery.capacity = 64;
    battery.energyNow = 32000000;
    battery.energyFull = 50000000;
    battery.energyFullDesign = 56000000;
    battery.powerNow = 23132000;
    return battery;
}

PowerSupply Mains(bool online) {
    PowerSupply mains;
    mains.name = "AC";
    mains.type = "Mains";
    mains.online = online;
    return mains;
}

// BatteryStatusBlock ignores batteries of scope "Device" and derives times from energy and power,
// cut to whole minutes: 18 Wh to full at 23.132 W is 46.7 minutes, shown as 46. While charging the
// remaining time equals the time to full; discharging leaves the power state empty; a full battery
// or no system battery reads as mains, and without a system battery the charge is 0.
TEST(PowerSupply, StatusTexts) {
    struct Case {
        const char* what;
        std::vector<PowerSupply> supplies;
        const char* powerState;
        const char* remaining;
        const char* toFull;
        std::int32_t charge;
    };
    PowerSupply mouse = Battery("Discharging");
    mouse.scope = "Device";
    const Case cases[] = {
        // (50 − 32) Wh at 23.132 W: 46 minutes to full.
        {"charging", {Mains(true), Battery("Charging")}, "正在充电", "46 分钟", "46 分钟", 64},
        // 32 Wh at 23.132 W: 83 minutes left.
        {"on battery", {Mains(false), Battery("Discharging")}, "", "1 小时 23 分钟", "", 64},
        {"full on the mains", {Mains(true), Battery("Full")}, "交流电源", "", "", 64},
        {"no supply at all (desktop, virtual machine)", {}, "交流电源", "", "", 0},
        {"only a wireless mouse's battery", {mouse}, "交流电源", "", "", 0},
        {"a full battery without a mains supply that reports", {Battery("Full")}, "交流电源", "", "", 64},
        {"discharging without a mains supply", {Battery("Discharging")}, "", "1 小时 23 分钟", "", 64},
    };
    for (const auto& c : cases) {
        const BatteryStatus status = BatteryStatusBlock(c.supplies);
        EXPECT_EQ(status.powerState.Text(), c.powerState) << c.what;
        EXPECT_EQ(status.remainingTime.Text(), c.remaining) << c.what;
        EXPECT_EQ(status.timeToFull.Text(), c.toFull) << c.what;
        EXPECT_EQ(status.chargeLevel, c.charge) << c.what;
    }
    // A battery that reports no drain has no remaining time rather than an endless one.
    PowerSupply idle = Battery("Discharging");
    // With zero power a time would need a division by zero, so the block leaves it out.
    idle.powerNow = 0;
    EXPECT_FALSE(BatteryStatusBlock({idle}).remainingTime.Present());
}

// Charge counters in µAh become mWh through the minimum design voltage: 5 Ah × 11.4 V gives 57000
// mWh design and 4.2 Ah × 11.4 V gives 47880 mWh full, so wear is 1 − 47880 / 57000 = 16%. The
// drain's sign is ignored: 2 Ah at 1 A is 2 hours.
TEST(PowerSupply, ChargeCountersAndWear) {
    PowerSupply battery;
    battery.type = "Battery";
    battery.status = "Discharging";
    battery.chargeNow = 2000000;    // µAh
    battery.currentNow = -1000000;  // some drivers give the drain negative
    battery.chargeFull = 4200000;
    battery.chargeFullDesign = 5000000;
    battery.voltageMinDesign = 11400000;  // µV
    EXPECT_EQ(DesignCapacityMilliwattHours(battery), 57000);
    EXPECT_EQ(FullCapacityMilliwattHours(battery), 47880);
    EXPECT_EQ(WearText(battery), "16%");
    EXPECT_EQ(BatteryStatusBlock({battery}).remainingTime.Text(), "2 小时 0 分钟");
    // A new battery holding more than its design loses nothing, rather than a negative amount.
    battery.chargeFull = 5200000;
    EXPECT_EQ(WearText(battery), "0%");
    // Without a design charge wear cannot be computed: the text is empty and the design capacity
    // 0.
    battery.chargeFullDesign.reset();
    EXPECT_EQ(WearText(battery), "");
    EXPECT_EQ(DesignCapacityMilliwattHours(battery), 0);
}

TEST(PowerSupply, BatteryRecordAndTemperature) {
    PowerSupply battery = Battery("Charging");
    battery.manufacturer = "SMP";
    battery.temperatureTenths = 294;
    EXPECT_EQ(BatteryRecord(battery).productName.Text(), "SMP");
    battery.manufacturer.clear();
    EXPECT_EQ(BatteryRecord(battery).productName.Text(), "UnKnown");  // the battery page removes it
    EXPECT_EQ(BatteryRecord(battery).wearLevel.Text(), "11%");
    EXPECT_EQ(BatteryTemperature({battery}), 29);
    // No temperature, or no supply at all, gives no battery temperature.
    battery.temperatureTenths.reset();
    EXPECT_FALSE(BatteryTemperature({battery}));
    EXPECT_FALSE(BatteryTemperature({}));
    EXPECT_EQ(DurationText(0), "0 分钟");
    EXPECT_EQ(DurationText(125), "2 小时 5 分钟");
}

// The laptop tree holds three supplies; SystemBattery picks BAT0 among them, and the block built
// from all three reads it as charging at 81%.
TEST(PowerSupply, ReadsTheLaptopsSupplies) {
    const auto supplies = ReadPowerSupplies(Machine("laptop"));
    ASSERT_EQ(supplies.size(), 3u);
    const PowerSupply* battery = SystemBattery(supplies);
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->name, "BAT0");
    EXPECT_EQ(battery->serialNumber, "1234");
    const BatteryStatus status = BatteryStatusBlock(supplies);
    EXPECT_EQ(status.powerState.Text(), "正在充电");
    EXPECT_EQ(status.timeToFull.Text(), "50 分钟");
    EXPECT_EQ(status.chargeLevel, 81);
}

}  // namespace
}  // namespace tessel::probe
