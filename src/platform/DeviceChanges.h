#pragma once
/// Changes of the machine's devices: the stand-in for the WM_DEVICECHANGE broadcast with
/// DBT_DEVNODES_CHANGED.
///
/// DeviceChangeMonitor listens to the kernel's device events (through libudev, without needing the
/// udev daemon) for the PCI, USB, HD-audio and display buses; its descriptor becomes readable when
/// events wait, and Drain() reads them all. Where no events arrive (containers, some virtual
/// machines) the caller also polls DeviceBusSnapshot and treats a changed snapshot as a change.
#include <filesystem>
#include <memory>
#include <string>

namespace tessel::platform {

class DeviceChangeMonitor {
public:
    /// Null when the kernel's event socket cannot be opened.
    static std::unique_ptr<DeviceChangeMonitor> Open();
    ~DeviceChangeMonitor();
    DeviceChangeMonitor(const DeviceChangeMonitor&) = delete;
    DeviceChangeMonitor& operator=(const DeviceChangeMonitor&) = delete;

    /// Readable (poll, a socket notifier) when events wait; close-on-exec, non-blocking.
    int Descriptor() const;
    /// Reads every waiting event; true when one added, removed, bound or unbound a device.
    bool Drain();

private:
    struct Impl;
    explicit DeviceChangeMonitor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

/// The names of the PCI and USB devices below `sysRoot` ("/" for this machine), and which of them
/// have a driver bound, as one text: two snapshots differ exactly when a device or binding changed.
std::string DeviceBusSnapshot(const std::filesystem::path& sysRoot);

}  // namespace tessel::platform
