/*
 * Loads the OpenCL loader with dlopen and resolves three entry points. It counts and then fetches
 * platforms and their devices, records the name and global memory of every GPU-type device, and
 * keeps the last one. The library is closed before returning, and nothing from it outlives the
 * call.
 */
#include "platform/OpenClDevices.h"

#include <dlfcn.h>

#include <bit>
#include <cstddef>
#include <vector>

namespace tessel::platform {
namespace {

// The few OpenCL 1.0 declarations needed, so no OpenCL headers are required to build.
using ClInt = std::int32_t;
using ClUint = std::uint32_t;
using ClBitfield = std::uint64_t;
using PlatformId = void*;
using DeviceId = void*;
// Every device type is requested, and GPUs are picked out afterwards by their kDeviceType bits.
constexpr ClBitfield kDeviceTypeAll = 0xFFFFFFFF;
constexpr ClBitfield kDeviceTypeGpu = 1 << 2;
constexpr ClUint kDeviceType = 0x1000;
constexpr ClUint kDeviceName = 0x102B;
constexpr ClUint kDeviceGlobalMemSize = 0x101F;

using GetPlatformIds = ClInt(ClUint, PlatformId*, ClUint*);
using GetDeviceIds = ClInt(PlatformId, ClBitfield, ClUint, DeviceId*, ClUint*);
using GetDeviceInfo = ClInt(DeviceId, ClUint, std::size_t, void*, std::size_t*);

}  // namespace

std::optional<OpenClGpu> FindOpenClGpu() {
    void* library = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    // bit_cast turns the object pointer from dlsym into a function pointer. A missing symbol
    // leaves it null, and the search is then skipped.
    auto* platformIds = std::bit_cast<GetPlatformIds*>(dlsym(library, "clGetPlatformIDs"));
    auto* deviceIds = std::bit_cast<GetDeviceIds*>(dlsym(library, "clGetDeviceIDs"));
    auto* deviceInfo = std::bit_cast<GetDeviceInfo*>(dlsym(library, "clGetDeviceInfo"));
    std::optional<OpenClGpu> found;
    ClUint platformCount = 0;
    if (platformIds != nullptr && deviceIds != nullptr && deviceInfo != nullptr &&
        platformIds(0, nullptr, &platformCount) == 0 && platformCount > 0 && platformCount < 64) {
        std::vector<PlatformId> platforms(platformCount);
        if (platformIds(platformCount, platforms.data(), nullptr) == 0) {
            for (PlatformId platform : platforms) {
                ClUint deviceCount = 0;
                if (deviceIds(platform, kDeviceTypeAll, 0, nullptr, &deviceCount) != 0 || deviceCount == 0 ||
                    deviceCount > 256) {
                    continue;
                }
                std::vector<DeviceId> devices(deviceCount);
                if (deviceIds(platform, kDeviceTypeAll, deviceCount, devices.data(), nullptr) != 0) continue;
                for (DeviceId device : devices) {
                    ClBitfield type = 0;
                    if (deviceInfo(device, kDeviceType, sizeof type, &type, nullptr) != 0 ||
                        (type & kDeviceTypeGpu) == 0) {
                        continue;
                    }
                    OpenClGpu gpu;
                    char name[256] = {};
                    // Passing one byte less than the buffer keeps its last byte zero, so the name
                    // always ends.
                    if (deviceInfo(device, kDeviceName, sizeof name - 1, name, nullptr) == 0) gpu.name = name;
                    std::uint64_t memory = 0;
                    if (deviceInfo(device, kDeviceGlobalMemSize, sizeof memory, &memory, nullptr) == 0) {
                        gpu.globalMemoryBytes = memory;
                    }
                    // Each GPU overwrites the previous one, across all platforms.
                    found = gpu;  // the last one found wins
                }
            }
        }
    }
    // `found` holds only copied strings and numbers, so it stays valid after the library is
    // unloaded.
    dlclose(library);
    return found;
}

}  // namespace tessel::platform
