/*
 * Looks up a vendor key for a product text, that vendor's web address and the vendor's logo bytes
 * through exports of two libraries opened once from the program folder. A third, resource library
 * is opened for each picture and released when the call returns. Each lookup yields an empty
 * result when its library, its export or its input is missing, so callers only ever see "no logo".
 * Lookup hands out callbacks bound to this object, so the object must outlive them.
 */
#include "hardware/VendorLibraries.h"

namespace tessel {
namespace {

using KeyFunction = int(const char* text, char* key, int keyCapacity);
using UrlFunction = int(const char* key, int kind, char* url, int urlCapacity);
using ResourceFunction = int(void* module, const char* key, int type, unsigned char* buffer, int capacity);

// Calls a text-returning export with a caller buffer, growing it once when the answer is longer.
template <typename Call>
std::string TextResult(Call call) {
    // Starts at 128 bytes. The export returns the full length of its answer, so an answer of 300
    // characters comes back as 300 and the buffer is regrown to 301 (room for the terminator) for
    // one retry.
    std::string buffer(128, '\0');
    int length = call(buffer.data(), static_cast<int>(buffer.size()));
    if (length >= static_cast<int>(buffer.size())) {
        buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
        length = call(buffer.data(), static_cast<int>(buffer.size()));
    }
    // A zero or negative length, or one that still does not fit after the retry, counts as no
    // answer rather than a truncated one.
    if (length <= 0 || length >= static_cast<int>(buffer.size())) return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

}  // namespace

VendorLibraries::VendorLibraries(std::filesystem::path programFolder) : m_folder(std::move(programFolder)) {
    m_vendors = platform::SharedLibrary::Open(m_folder / "Kestrix2.dll");
    m_resources = platform::SharedLibrary::Open(m_folder / "Kestrix0.dll");
}

std::string VendorLibraries::KeyOf(std::string_view text) const {
    auto* function = m_vendors ? m_vendors->Lookup<KeyFunction>("GetVendorPic_Cn") : nullptr;
    if (function == nullptr || text.empty()) return {};
    const std::string input(text);
    return TextResult([&](char* buffer, int capacity) { return function(input.c_str(), buffer, capacity); });
}

std::string VendorLibraries::AddressOf(std::string_view key) const {
    auto* function = m_vendors ? m_vendors->Lookup<UrlFunction>("GetVendorURL") : nullptr;
    if (function == nullptr || key.empty()) return {};
    const std::string input(key);
    return TextResult([&](char* buffer, int capacity) { return function(input.c_str(), 1, buffer, capacity); });
}

std::vector<std::uint8_t> VendorLibraries::Picture(std::string_view key) const {
    auto* function = m_resources ? m_resources->Lookup<ResourceFunction>("GetDllResource") : nullptr;
    if (function == nullptr || key.empty()) return {};
    // Released when `module` leaves scope at the end of this call.
    const auto module = platform::SharedLibrary::Open(m_folder / "Kestrix1.dll");
    if (!module) return {};
    const std::string name(key);
    std::vector<std::uint8_t> picture(64 * 1024);
    int size =
        function(module->Handle(), name.c_str(), kLogoResourceType, picture.data(), static_cast<int>(picture.size()));
    if (size < 0) {
        // The library says how much room the picture needs.
        picture.assign(static_cast<std::size_t>(-static_cast<long long>(size)), 0);
        size = function(module->Handle(), name.c_str(), kLogoResourceType, picture.data(),
                        static_cast<int>(picture.size()));
    }
    // Anything not positive or larger than the buffer means no picture; otherwise the buffer is
    // trimmed to the bytes written.
    if (size <= 0 || static_cast<std::size_t>(size) > picture.size()) return {};
    picture.resize(static_cast<std::size_t>(size));
    return picture;
}

VendorLookup VendorLibraries::Lookup() const {
    // The picture check reads the whole picture just to test it for being non-empty.
    return VendorLookup{[this](std::string_view text) { return KeyOf(text); },
                        [this](std::string_view key) { return AddressOf(key); },
                        [this](std::string_view key) { return !Picture(key).empty(); }};
}

}  // namespace tessel
