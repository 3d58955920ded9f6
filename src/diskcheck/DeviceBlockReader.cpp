/*
 * Adapts platform::BlockDevice to the scan's BlockReader interface. Opening returns either a
 * reader or the reason there is none: a permission flag and the system's error text.
 */
#include "diskcheck/DeviceBlockReader.h"

#include <cstring>

#include "platform/BlockDevice.h"

namespace tessel {
namespace {

class DeviceBlockReader final : public BlockReader {
public:
    explicit DeviceBlockReader(std::unique_ptr<platform::BlockDevice> device) : m_device(std::move(device)) {}

    BlockRead Read(std::uint64_t offset, std::size_t length) override {
        const auto outcome = m_device->ReadAt(offset, length);
        // A short read at the device's end still counts as ok; only `bytes` shows the shortfall.
        return {outcome.Ok(), outcome.bytes};
    }

private:
    std::unique_ptr<platform::BlockDevice> m_device;
};

}  // namespace

BlockReaderOpening OpenDeviceBlockReader(const TDISKINFO& entry, const std::string& deviceFolder) {
    BlockReaderOpening opening;
    // Opens the whole disk even for a partition entry, so reads use byte offsets on the whole
    // disk.
    auto opened = platform::BlockDevice::Open(deviceFolder + "/" + entry.diskDevice);
    if (auto* error = std::get_if<platform::BlockDevice::OpenError>(&opened)) {
        opening.permissionDenied = error->permission;
        opening.error = std::strerror(error->error);
        // On failure the reader stays null, and callers tell the cases apart by permissionDenied
        // and error.
        return opening;
    }
    opening.reader = std::make_unique<DeviceBlockReader>(std::move(std::get<0>(opened)));
    return opening;
}

bool MayReadDisk(const TDISKINFO& entry, const std::string& deviceFolder) {
    // Checks the same whole-disk path that OpenDeviceBlockReader opens.
    return platform::BlockDevice::MayRead(deviceFolder + "/" + entry.diskDevice);
}

}  // namespace tessel
