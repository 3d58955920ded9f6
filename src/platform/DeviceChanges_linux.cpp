/*
 * Wraps a libudev kernel-event monitor so a caller can wait on one descriptor and learn whether
 * the set of devices changed. It also builds a text snapshot of the PCI and USB device folders for
 * polling where no events come. Open creates the context, adds the filters and enables receiving,
 * in that order. Drain then empties the queue each time the descriptor turns readable.
 */
#include "platform/DeviceChanges.h"

#include <libudev.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

namespace tessel::platform {

struct DeviceChangeMonitor::Impl {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    // Open returns early after a partial setup, so releasing whichever of the two objects exists
    // keeps those paths from leaking them.
    ~Impl() {
        if (monitor != nullptr) udev_monitor_unref(monitor);
        if (context != nullptr) udev_unref(context);
    }
};

std::unique_ptr<DeviceChangeMonitor> DeviceChangeMonitor::Open() {
    auto impl = std::make_unique<Impl>();
    impl->context = udev_new();
    if (impl->context == nullptr) return nullptr;
    // The kernel's own events: there may be no udev daemon to pass them on.
    impl->monitor = udev_monitor_new_from_netlink(impl->context, "kernel");
    if (impl->monitor == nullptr) return nullptr;
    // These filters take effect when receiving is enabled below, so only events of these
    // subsystems reach Drain.
    for (const char* subsystem : {"pci", "usb", "hdaudio", "drm"}) {
        udev_monitor_filter_add_match_subsystem_devtype(impl->monitor, subsystem, nullptr);
    }
    if (udev_monitor_enable_receiving(impl->monitor) < 0) return nullptr;
    return std::unique_ptr<DeviceChangeMonitor>(new DeviceChangeMonitor(std::move(impl)));
}

DeviceChangeMonitor::DeviceChangeMonitor(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

DeviceChangeMonitor::~DeviceChangeMonitor() = default;

int DeviceChangeMonitor::Descriptor() const {
    return udev_monitor_get_fd(m_impl->monitor);
}

bool DeviceChangeMonitor::Drain() {
    bool changed = false;
    // Receiving on the non-blocking socket gives null once the queue is empty, which ends the
    // loop. Every waiting event is read, even after a match, so the descriptor stops being
    // readable. Other actions, such as "change", leave the result false.
    while (udev_device* device = udev_monitor_receive_device(m_impl->monitor)) {
        const char* action = udev_device_get_action(device);
        if (action != nullptr) {
            for (const char* kind : {"add", "remove", "bind", "unbind"}) {
                if (std::strcmp(action, kind) == 0) changed = true;
            }
        }
        udev_device_unref(device);
    }
    return changed;
}

std::string DeviceBusSnapshot(const std::filesystem::path& sysRoot) {
    std::vector<std::string> entries;
    for (const char* bus : {"sys/bus/pci/devices", "sys/bus/usb/devices"}) {
        std::error_code error;
        // A missing bus folder, or an error part-way through, only ends that bus's listing; the
        // other bus is still listed.
        for (std::filesystem::directory_iterator it(sysRoot / bus, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code linkError;
            const bool bound = std::filesystem::exists(it->path() / "driver", linkError);
            // Each entry is the device folder's name followed by "+" when it has a "driver" link
            // and "-" otherwise.
            entries.push_back(it->path().filename().string() + (bound ? "+" : "-"));
        }
    }
    // Sorting makes the text independent of directory order, so the same devices and bindings
    // always give the same text.
    std::sort(entries.begin(), entries.end());
    std::string snapshot;
    for (const auto& entry : entries) snapshot += entry + "\n";
    return snapshot;
}

}  // namespace tessel::platform
