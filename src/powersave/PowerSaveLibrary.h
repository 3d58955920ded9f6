#pragma once
// The six functions of the power-save engine library "Kestrix_PowerSaveDll.dll", behind an
// interface so that tests hand the wrapper a fake engine.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace tessel {

/// The library's file name in the program folder.
inline constexpr std::string_view kPowerSaveLibraryName = "Kestrix_PowerSaveDll.dll";

class PowerSaveLibrary {
public:
    virtual ~PowerSaveLibrary() = default;
    /// 0, 0 and where the brightness support goes (nonzero: the brightness can be lowered).
    virtual void PreInit(int first, int second, int* brightnessSupport) = 0;
    /// Two ints: the flat-panel flag (nonzero LCD) and 1. Nonzero: initialised.
    virtual std::uint8_t Init(const std::int32_t* arguments) = 0;
    virtual void Finit() = 0;
    /// The low byte of the answer is nonzero on success.
    virtual int GetInfo(int code, const void* in, void* out) = 0;
    virtual int SetInfo(int code, const void* in, void* out) = 0;
};

/// The library of `programFolder`; null when it is missing or lacks one of its six exports
/// (CheckScheme must be there even though it is never called).
std::unique_ptr<PowerSaveLibrary> LoadPowerSaveLibrary(const std::filesystem::path& programFolder);

}  // namespace tessel
