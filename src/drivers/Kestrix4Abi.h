#pragma once
// The calls of Kestrix4.dll, the driver library, as the program and the library both see them.
//
// Every text crosses the boundary as a NUL-terminated 8-bit string; the id list is a block of
// kIdListBytes holding NUL-terminated identifiers ended by an empty one. The callback is called
// once per device and returns 0.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/ByteOrder.h"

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

/// Installs the package at `path` (its unpacked folder, or the package file itself for install
/// types other than 0 and 1) for the device the 9576-byte `block` describes: 0 installed, 1
/// installed and a restart is needed, anything else failed.
using InstallDriverFunction = int (*)(const char* path, void* block);
}

namespace tessel::drivers {
/// The size of the id list block.
inline constexpr std::size_t kIdListBytes = 1024;

/// The parameter block of InstallDriver, zero-filled but for these fields. Texts are
/// NUL-terminated code page 936; the class GUID is in its 16-byte form (Data1, Data2 and Data3
/// little-endian, Data4 as written).
struct InstallDriverBlock {
    std::uint8_t reserved0[12];
    std::uint8_t classGuid[16];
    std::uint8_t reserved1[1568];
    char infPath[516];
    char instanceId[1024];
    char hardwareId[256];
    char devId[256];
    std::uint8_t idList[kIdListBytes];
    std::uint8_t reserved2[260];
    LeI32 problem;
    std::uint8_t reserved3[8];
    LeI32 installType;
    std::uint8_t reserved4[2308];
    char infName[256];
    char setupCommand[256];
    char innerSetupPath[780];
    LeI32 installerState;
    std::uint8_t reserved5[1024];
};
static_assert(sizeof(InstallDriverBlock) == 9576 && std::is_standard_layout_v<InstallDriverBlock>);
}  // namespace tessel::drivers
