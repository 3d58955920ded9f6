/*
 * Decides whether ClearType text is on and picks the default face from that answer.
 * ReadFontSmoothingFacts fills only the registry half of FontSmoothingFacts. IsSmoothFontEnabled
 * weighs the system answers first and falls back on those registry values. ChooseDefaultFontName
 * turns the result into a face name.
 */
#include "app/FontHelpers.h"

#include "platform/RegistryStore.h"

namespace tessel {
namespace {

constexpr std::uint32_t kClearType = 2;
constexpr std::string_view kDesktopKey = "Control Panel\\Desktop";

bool RegistrySaysClearType(const FontSmoothingFacts& facts) {
    return facts.registrySmoothingType == kClearType;
}

}  // namespace

bool IsSmoothFontEnabled(int osMajorVersion, const FontSmoothingFacts& facts) {
    if (osMajorVersion >= 6) return true;
    // With no smoothing answer, both registry values must agree: the text "2" and the type 2. A
    // missing registry value fails the test.
    if (!facts.smoothing) return facts.registrySmoothing == "2" && RegistrySaysClearType(facts);
    if (!*facts.smoothing) return false;
    // Smoothing is on but its type is unknown, so the registry type alone decides.
    if (!facts.smoothingType) return RegistrySaysClearType(facts);
    return *facts.smoothingType == kClearType;
}

FontSmoothingFacts ReadFontSmoothingFacts(const platform::RegistryStore& registry) {
    using Root = platform::RegistryStore::Root;
    FontSmoothingFacts facts;
    facts.registrySmoothing = registry.ReadString(Root::CurrentUser, kDesktopKey, "FontSmoothing");
    facts.registrySmoothingType = registry.ReadDword(Root::CurrentUser, kDesktopKey, "FontSmoothingType");
    return facts;
}

std::string ChooseDefaultFontName(bool yaHeiInstalled, bool smoothFont) {
    return std::string(yaHeiInstalled && smoothFont ? kFontYaHei : kFontSongTi);
}

}  // namespace tessel
