#pragma once
// The vendor libraries of the hardware page: "Kestrix2.dll" names the vendor of a product text and
// its web address, "Kestrix0.dll" copies a picture out of the resource library "Kestrix1.dll",
// which is loaded for each call and let go after it. All three sit in the program folder; a
// missing library or function only means no logos.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hardware/CategoryRenderers.h"
#include "platform/SharedLibrary.h"

namespace tessel {

/// The resource type of the logo pictures.
inline constexpr int kLogoResourceType = 10;

class VendorLibraries {
public:
    explicit VendorLibraries(std::filesystem::path programFolder);

    /// The vendor key of a product or vendor text; "" when none is known.
    std::string KeyOf(std::string_view text) const;
    /// The vendor's web address; "" when unknown.
    std::string AddressOf(std::string_view key) const;
    /// The picture of a key (PNG bytes); empty when there is none.
    std::vector<std::uint8_t> Picture(std::string_view key) const;

    /// The lookups PlaceVendorLogos uses.
    VendorLookup Lookup() const;

private:
    std::filesystem::path m_folder;
    std::unique_ptr<platform::SharedLibrary> m_vendors;    // Kestrix2.dll
    std::unique_ptr<platform::SharedLibrary> m_resources;  // Kestrix0.dll
};

}  // namespace tessel
