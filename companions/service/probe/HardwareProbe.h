#pragma once
// The service's view of the machine: every hardware record of one detection, and the live sensor
// samples, read from a tree laid out like "/" (the real root, or a captured machine in tests and in
// "--sysroot DIR"). A field with no source on this machine stays zero: absent, never invented.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/HardwareRecords.h"

namespace tessel::probe {

/// The root every reader takes: "/" for the running machine, a fixture folder in tests. Paths are
/// always asked for as absolute paths of the machine ("/proc/cpuinfo") and resolved below it.
class SysRoot {
public:
    explicit SysRoot(std::string root = "/");

    /// `absolute` ("/sys/class/drm") below the root.
    std::string Path(std::string_view absolute) const;
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
};

/// Every hardware record of one detection, in the layouts the program reads.
struct DetectedHardware {
    TSummaryParams summary{};                  // type 4
    TCpuParams cpu{};                          // type 5
    TMotherboardParams motherboard{};          // type 6
    TVideoCardTable videoCards{};              // type 7
    TMonitorTable monitors{};                  // type 8
    TMemoryTable memoryModules{};              // type 9
    THarddiskTable harddisks{};                // type 10
    TOpticalTable opticalDrives{};             // type 11
    TSoundCardTable soundCards{};              // type 12
    TNetCardTable netCards{};                  // type 13
    TInputDeviceTable inputDevices{};          // type 14
    TCameraTable cameras{};                    // type 15
    TBatteryParams battery{};                  // type 16
    std::vector<TPciDeviceParams> pciDevices;  // type 17 (n items)
    THealthParams health{};                    // type 18
    Type19Record type19{};                     // type 19
    TOnboardDevices onboardDevices{};          // type 20
    TFeatureParams features{};                 // type 22
    Type23Record type23{};                     // type 23
    std::vector<TUsbDeviceParams> usbDevices;  // type 24 (n items)
    TDisplayAdapterTable displayAdapters{};    // type 25
    PhysicalDiskTable physicalDisks{};         // type 28
};

/// One hardware record as it travels: its type and its bytes.
struct EncodedRecord {
    RecordType type{};
    std::vector<std::uint8_t> bytes;
};

/// Reads the whole machine below `root`. The processor's hypervisor signature (CPUID) is asked
/// of the running processor when `root` is "/", and of none for any other tree.
DetectedHardware DetectHardware(const SysRoot& root);
/// The same with the hypervisor signature given ("KVMKVMKVM"; "" for none): the signature of the
/// machine a tree was captured on.
DetectedHardware DetectHardware(const SysRoot& root, std::string_view hypervisorSignature);

/// The records of a detection in the order the service sends them: types 4 to 20, 22 to 25, then 28
/// (type 21 is the live load update, sent by the sampler). A list
/// with no items (types 17, 24) is still sent, as an empty record.
std::vector<EncodedRecord> EncodeDetection(const DetectedHardware& hardware);

/// Live values: temperatures, fan, loads and battery. The processor load is the share of busy time
/// since the previous call (the first call compares against the moment of construction).
class SensorSampler {
public:
    explicit SensorSampler(SysRoot root);

    /// A whole type-3 sample.
    SensorSample Sample();
    /// The loads alone (type 21); advances the same processor-time baseline as Sample. A reading
    /// too close to the last one to measure (fewer than kMinimumLoadTicks of processor time since
    /// it, as when a sample follows a load update at once) repeats the last load and keeps the
    /// baseline, so the next reading measures the whole interval.
    LoadUpdate Loads();

    /// Processor-time ticks (all processors together) a load is measured over at the least.
    static constexpr std::uint64_t kMinimumLoadTicks = 20;

private:
    SysRoot m_root;
    std::uint64_t m_lastBusy = 0;
    std::uint64_t m_lastTotal = 0;
    std::int32_t m_lastUsage = 0;
    /// The resolved device folder of the disk holding "/", whose temperature is the disk's.
    std::string m_mainDiskDevice;
};

/// The disk-health reply for the disk at `diskIndex` of the harddisk table (same order as type 28).
/// The attribute count is 0 when the disk's SMART data cannot be read (no such disk, no right).
TSmartReply ReadSmart(const SysRoot& root, std::int32_t diskIndex);

}  // namespace tessel::probe
