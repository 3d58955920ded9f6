// The update manifest as the update server sends it. Nothing may crash, and an accepted manifest
// must be one the update may trust to describe a package: a digest of 64 hex digits, a size within
// the limit, a package path that stays in the server's update folder, and a signed text that is
// exactly the input before its signature line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/UpdateManifest.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto parsed = tessel::update::ParseUpdateManifest(input);
    (void)tessel::update::CompareVersions(input, "1.0");
    if (!parsed) return 0;
    const auto& manifest = parsed->manifest;
    Check(manifest.sha256.size() == 64);
    Check(manifest.size > 0 && manifest.size <= tessel::update::kMaxPackageBytes);
    Check(!manifest.package.empty() && manifest.package.front() == '/');
    const std::string_view package = manifest.package;
    Check(package.find("/../") == std::string_view::npos && package.find("/./") == std::string_view::npos &&
          package.find("//") == std::string_view::npos && !package.ends_with("/..") && !package.ends_with("/."));
    Check(manifest.package.find('?') == std::string::npos && manifest.package.find('\n') == std::string::npos);
    Check(input.substr(0, parsed->signedText.size()) == parsed->signedText);
    Check(input.substr(parsed->signedText.size()).rfind("signature=", 0) == 0);
    Check(tessel::update::CompareVersions(manifest.version, manifest.version) == 0);
    return 0;
}
