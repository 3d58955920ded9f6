/*
 * Adapts the shared library's callback interface to DeviceEnumerator. Each call opens the library
 * through the opener, looks up the named function and passes Collect along with a vector as its
 * context. Collect appends one THardwareData for each device the library reports. The library
 * handle is held only for the duration of the call.
 */
#include "drivers/DriverLibrary.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/Log.h"
#include "drivers/Kestrix4Abi.h"

namespace tessel::drivers {
namespace {

// A null pointer from the library becomes an empty string.
std::string Text(const char* value) {
    return value == nullptr ? std::string() : std::string(value);
}

// The library's callback: one device's values into the list handed as context.
int Collect(void* context, const char* driverDes, const char* sourceInf, const char* className, const char* date,
            const char* version, const char* provider, const char* extra2, const char* infPath, const char* classGuid,
            const char* instanceId, const char* hardwareId, const std::uint8_t* idList, const char* sectionName,
            const char* devId, const char* extra3, int notPresent, int backupExcluded, int problem,
            int restartRequired) {
    auto& devices = *static_cast<std::vector<THardwareData>*>(context);
    THardwareData device;
    device.DriverDes = Text(driverDes);
    device.SourceInf = Text(sourceInf);
    device.ClassName = Text(className);
    device.Date = Text(date);
    device.Version = Text(version);
    device.Provider = Text(provider);
    device.Extra2 = Text(extra2);
    device.InfPath = Text(infPath);
    device.ClassGuid = Text(classGuid);
    device.InstanceId = Text(instanceId);
    device.HardwareId = Text(hardwareId);
    // Copies exactly IdList.size() bytes, so a non-null list must be at least that long.
    if (idList != nullptr) std::memcpy(device.IdList.data(), idList, device.IdList.size());
    device.SectionName = Text(sectionName);
    device.DevId = Text(devId);
    device.Extra3 = Text(extra3);
    // Each of these flags is true only when the value is exactly 1; any other value reads as
    // false.
    device.NotPresent = notPresent == 1;
    device.BackupExcluded = backupExcluded == 1;
    device.Problem = problem;
    device.RestartRequired = restartRequired == 1;
    devices.push_back(std::move(device));
    // Returns 0 for every device.
    return 0;
}

}  // namespace

DriverLibrary::Opener DriverLibrary::PlainOpener(std::filesystem::path programFolder) {
    return [folder = std::move(programFolder)]() { return platform::SharedLibrary::Open(folder / kDriverLibraryName); };
}

bool DriverLibrary::EnumDeviceDriversInfo(std::vector<THardwareData>& devices) {
    devices.clear();
    // With no opener, or when the library fails to open, the result is false and the list is left
    // empty.
    const auto library = m_opener ? m_opener() : nullptr;
    if (!library) return false;
    auto* enumerate = library->Lookup<int(int, Kestrix4DeviceCallback, void*, int)>("EnumDeviceDriversInfo");
    if (enumerate == nullptr) return false;
    // The function's return value is not checked; whatever devices the callback delivered are
    // kept.
    enumerate(0, &Collect, &devices, 0);
    TESSEL_TRACE("drivers", "EnumDeviceDriversInfo: " << devices.size() << " devices");
    return true;
}

std::optional<THardwareData> DriverLibrary::GetDriverInfo(std::string_view classGuid, std::string_view instanceId) {
    const auto library = m_opener ? m_opener() : nullptr;
    if (!library) return std::nullopt;
    auto* get = library->Lookup<int(const char*, const char*, Kestrix4DeviceCallback, void*)>("GetDriverInfo");
    if (get == nullptr) return std::nullopt;
    std::vector<THardwareData> devices;
    const std::string guid(classGuid);
    const std::string instance(instanceId);
    // An empty class is passed as a null pointer. A nonzero return or no device gives nothing;
    // when several devices come back, the first is used.
    if (get(guid.empty() ? nullptr : guid.c_str(), instance.c_str(), &Collect, &devices) != 0 || devices.empty()) {
        return std::nullopt;
    }
    return devices.front();
}

}  // namespace tessel::drivers
