#pragma once
// The choice of the program's font face: "微软雅黑" where smooth (ClearType) text is on, else "宋体".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::platform {
class RegistryStore;
}

namespace tessel {

inline constexpr std::string_view kFontSongTi = "宋体";
inline constexpr std::string_view kFontYaHei = "微软雅黑";

/// What the system says about font smoothing. Each answer is missing when its source could not be
/// asked; this platform has no system-parameter query, so only the registry values speak.
struct FontSmoothingFacts {
    std::optional<bool> smoothing;               ///< font smoothing switched on
    std::optional<std::uint32_t> smoothingType;  ///< 2 = ClearType
    /// The current user's "Control Panel\Desktop" values "FontSmoothing" (text) and
    /// "FontSmoothingType" (number).
    std::optional<std::string> registrySmoothing;
    std::optional<std::uint32_t> registrySmoothingType;
};

/// True when text is drawn with ClearType: always from OS major version 6 on; below it, the system
/// answers decide, and the registry values stand in for an answer that is missing.
bool IsSmoothFontEnabled(int osMajorVersion, const FontSmoothingFacts& facts);

/// The registry half of the facts, from the current user's registry.
FontSmoothingFacts ReadFontSmoothingFacts(const platform::RegistryStore& registry);

/// "微软雅黑" when that face is installed and smooth text is on, else "宋体".
std::string ChooseDefaultFontName(bool yaHeiInstalled, bool smoothFont);

}  // namespace tessel
