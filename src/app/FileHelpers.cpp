/*
 * Answers the pages' file questions by wrapping platform calls. The version text from
 * platform::FileVersion is either rebuilt as four numbers or handed back as it is for two accepted
 * keys. The size comes from std::filesystem, with any error turned into 0, and CSIDL numbers are
 * mapped onto the platform's special folders. Each function stands alone and gives an empty value
 * instead of failing.
 */
#include "app/FileHelpers.h"

#include <array>
#include <charconv>
#include <optional>
#include <system_error>

#include "platform/FileVersion.h"
#include "platform/SystemFolders.h"

namespace tessel {
namespace {

// Only A–Z are folded before the byte-wise compare, so other bytes must match exactly;
// "fileversion" equals "FileVersion", but "FileVersion " does not because the sizes differ.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Splits the text at dots into at most four 16-bit parts and leaves missing ones at 0, so "1.2"
// gives {1,2,0,0}; a fifth part, an empty part, a non-digit or a value above 65535 gives nullopt.
std::optional<std::array<std::uint16_t, 4>> ParseVersionParts(std::string_view text) {
    std::array<std::uint16_t, 4> parts{};
    std::size_t index = 0;
    while (true) {
        // This is reached only when four parts are taken and a dot still remains, so "1.2.3.4.5"
        // is rejected here.
        if (index == parts.size()) return std::nullopt;
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), parts[index]);
        // from_chars stops at the first non-digit, so "1a" fails the end check; empty parts from
        // "1..2", a trailing dot or empty text fail as well.
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
        ++index;
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

std::string GetFileVersionNumbers(const std::filesystem::path& path) {
    const auto parts = ParseVersionParts(platform::FileVersion(path));
    if (!parts) return {};
    return std::to_string((*parts)[0]) + '.' + std::to_string((*parts)[1]) + '.' + std::to_string((*parts)[2]) + '.' +
           std::to_string((*parts)[3]);
}

std::string GetFileVersionString(const std::filesystem::path& path, std::string_view key) {
    // The key only gates the call: both accepted keys return the same text.
    if (!EqualsIgnoringAsciiCase(key, "FileVersion") && !EqualsIgnoringAsciiCase(key, "ProductVersion")) return {};
    return platform::FileVersion(path);
}

std::uint64_t GetFileSize64(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overloads never throw; a missing path or a directory gives 0.
    if (!std::filesystem::is_regular_file(path, error)) return 0;
    const auto size = std::filesystem::file_size(path, error);
    // If the size query fails after the type check passed, the result is still 0.
    return error ? 0 : size;
}

std::filesystem::path GetSpecialFolderPath(int csidlValue) {
    using platform::SpecialFolder;
    // The default case returns before the dereference below, so `folder` is always set when it is
    // read.
    std::optional<SpecialFolder> folder;
    switch (csidlValue) {
        // Both desktop numbers lead to the same folder.
        case csidl::kDesktop:
        case csidl::kDesktopDirectory:
            folder = SpecialFolder::Desktop;
            break;
        case csidl::kPersonal:
            folder = SpecialFolder::Documents;
            break;
        case csidl::kStartup:
            folder = SpecialFolder::Autostart;
            break;
        case csidl::kAppData:
            folder = SpecialFolder::Config;
            break;
        case csidl::kLocalAppData:
            folder = SpecialFolder::Data;
            break;
        case csidl::kInternetCache:
            folder = SpecialFolder::Cache;
            break;
        case csidl::kMyPictures:
            folder = SpecialFolder::Pictures;
            break;
        case csidl::kProfile:
            folder = SpecialFolder::Home;
            break;
        default:
            // An unknown number gives an empty path without asking the platform.
            return {};
    }
    return platform::SpecialFolderPath(*folder);
}

}  // namespace tessel
