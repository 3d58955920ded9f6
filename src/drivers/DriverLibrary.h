#pragma once
// The device enumerator of the program: Kestrix4.dll, loaded from the program folder for each call
// and freed after it. A missing library or function gives an empty inventory and no message.
#include <filesystem>
#include <functional>
#include <memory>

#include "drivers/DeviceEnumerator.h"
#include "platform/SharedLibrary.h"

namespace tessel::drivers {

inline constexpr const char* kDriverLibraryName = "Kestrix4.dll";

class DriverLibrary final : public DeviceEnumerator {
public:
    /// Opens the library; the program's opener checks the file against its manifest first.
    using Opener = std::function<std::unique_ptr<platform::SharedLibrary>()>;

    explicit DriverLibrary(Opener opener) : m_opener(std::move(opener)) {}
    /// Opens `programFolder`/Kestrix4.dll without a check (tools and tests).
    static Opener PlainOpener(std::filesystem::path programFolder);

    bool EnumDeviceDriversInfo(std::vector<THardwareData>& devices) override;
    std::optional<THardwareData> GetDriverInfo(std::string_view classGuid, std::string_view instanceId) override;

private:
    Opener m_opener;
};

}  // namespace tessel::drivers
