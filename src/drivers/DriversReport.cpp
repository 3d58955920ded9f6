/*
 * Produces the windowless driver report as text lines. It enumerates devices with TDrivers and
 * lists each one with its driver and problem code. It then gives a TDriverUpdate engine facts
 * whose PCI list comes from the inventory's hardware ids, runs the scan, and turns the candidates
 * into rows with BuildDriverRows to list offers and problems. Times taken from the default clock
 * around enumeration and scan give the durations on the closing line.
 */
#include "drivers/DriversReport.h"

#include <chrono>

#include "core/Clock.h"
#include "drivers/DeviceTypes.h"
#include "drivers/DriverRows.h"
#include "drivers/HardwareUpload.h"

namespace tessel::drivers {
namespace {

// Counts whole milliseconds, truncated. For example, 1.9 ms of elapsed time prints "1 ms".
std::string Milliseconds(Clock::TimePoint from, Clock::TimePoint to) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count()) + " ms";
}

}  // namespace

std::vector<PciDeviceItem> PciItemsOf(const std::vector<THardwareData>& devices) {
    std::vector<PciDeviceItem> items;
    for (const auto& device : devices) {
        if (!StartsWithNoCase(device.HardwareId, "PCI\\")) continue;
        PciDeviceItem item;
        // FirstCapture matches case-insensitively, so "ven_10de" is found as well. An id that
        // lacks a VEN_ or DEV_ value is dropped by the check below.
        item.vendorId = FirstCapture(device.HardwareId, R"(VEN_([a-f\d]+))");
        item.deviceId = FirstCapture(device.HardwareId, R"(DEV_([a-f\d]+))");
        item.subsystemId = FirstCapture(device.HardwareId, R"(SUBSYS_([a-f\d]+))");
        if (!item.vendorId.empty() && !item.deviceId.empty()) items.push_back(std::move(item));
    }
    return items;
}

std::vector<std::string> RunDriversReport(DeviceEnumerator& enumerator, DriverQueryTransport transport,
                                          const std::string& serviceBase, const QueryMachine& machine) {
    Clock& clock = DefaultClock();
    std::vector<std::string> lines;
    const auto start = clock.Now();
    TDrivers inventory(enumerator, {});
    inventory.Enumerate();
    const auto enumerated = clock.Now();

    lines.push_back("--------[ 设备与驱动 ]" + std::string(76, '-'));
    for (const auto& device : inventory.Devices()) {
        std::string line = "  [" + DeviceTypeName(device.DeviceType) + "] " + device.HardwareId;
        line += "  " + device.DriverDes;
        line += device.Extra2.empty() ? "  (无驱动)" : "  驱动 " + device.Extra2 + " " + device.Version;
        if (device.Problem != 0) line += "  问题代码 " + std::to_string(device.Problem);
        lines.push_back(std::move(line));
    }
    lines.push_back("  共 " + std::to_string(inventory.Devices().size()) + " 个设备");

    // The engine is given only the PCI list and the machine values. The portable flag, the hints
    // and the processor features stay at their defaults.
    TDriverUpdate engine(enumerator, std::move(transport), serviceBase);
    DriverScanFacts facts;
    facts.pciDevices = PciItemsOf(inventory.Devices());
    facts.machine = machine;
    engine.SetFacts(std::move(facts));
    const auto scanStart = clock.Now();
    engine.Scan();
    const auto scanned = clock.Now();

    lines.push_back("--------[ 驱动服务 " + serviceBase + " ]" + std::string(40, '-'));
    // An empty save folder is passed, so each row's LocalPackage is just the package file name.
    const DriverRows rows = BuildDriverRows(engine.Candidates(), "");
    for (const auto& row : rows.offers) {
        lines.push_back(std::string("  ") + (row.Kind == 1 ? "需要安装 " : "可以升级 ") + row.Title + "  " +
                        row.HardwareId + "  " + (row.InstalledVersion.empty() ? "-" : row.InstalledVersion) + " -> " +
                        row.ServerVersion + "  " + row.DownloadUrl);
    }
    for (const auto& row : rows.problems) {
        lines.push_back("  有问题, 没有可用的驱动 " + row.Title + "  " + row.HardwareId);
    }
    // A network failure and an empty result are reported on separate lines. The nothing-found line
    // appears only when there are no rows and the engine reports no network failure.
    if (engine.NetworkFailed()) lines.push_back("  因为网络故障无法从服务器获取驱动更新信息。");
    if (rows.offers.empty() && rows.problems.empty() && !engine.NetworkFailed()) {
        lines.push_back("  扫描完毕，没有发现需要安装的驱动！");
    }
    lines.push_back("  候选设备 " + std::to_string(engine.CandidateCount()) + " 个; 枚举 " +
                    Milliseconds(start, enumerated) + ", 扫描 " + Milliseconds(scanStart, scanned));
    return lines;
}

}  // namespace tessel::drivers
