#pragma once
// The calls of Kestrix4.dll, the driver library, as the program and the library both see them.
//
// Every text crosses the boundary as a NUL-terminated 8-bit string; the id list is a block of
// kIdListBytes holding NUL-terminated identifiers ended by an empty one. The callback is called
// once per device and returns 0.

#include <cstddef>
#include <cstdint>

extern "C" {

/// One device: the context, then the 19 values in their fixed order.
using Kestrix4DeviceCallback = int (*)(void* context, const char* driverDes, const char* sourceInf,
                                       const char* className, const char* date, const char* version,
                                       const char* provider, const char* extra2, const char* infPath,
                                       const char* classGuid, const char* instanceId, const char* hardwareId,
                                       const uint8_t* idList, const char* sectionName, const char* devId,
                                       const char* extra3, int notPresent, int backupExcluded, int problem,
                                       int restartRequired);

/// Calls `callback` once per device; `flags` and `reserved` are 0. Returns 0.
using EnumDeviceDriversInfoFunction = int (*)(int flags, Kestrix4DeviceCallback callback, void* context, int reserved);

/// Calls `callback` once for the device `instanceId` (of class `classGuid`, when not NULL) and
/// returns 0; any other value when there is no such device.
using GetDriverInfoFunction = int (*)(const char* classGuid, const char* instanceId, Kestrix4DeviceCallback callback,
                                      void* context);
}

namespace tessel::drivers {
/// The size of the id list block.
inline constexpr std::size_t kIdListBytes = 1024;
}  // namespace tessel::drivers
