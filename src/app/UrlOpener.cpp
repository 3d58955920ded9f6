/*
 * Checks and opens web addresses, documents and folders by handing an argv list to a
 * ProgramLauncher. The platform launcher fulfils it by spawning a process. Each opener validates
 * its input first and refuses, with a trace line, anything that fails.
 */
#include "app/UrlOpener.h"

#include <algorithm>

#include "base/Log.h"
#include "platform/Process.h"

namespace tessel {
namespace {

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

ProgramLauncher PlatformLauncher() {
    return [](const std::vector<std::string>& arguments) {
        const auto started = platform::Spawn(arguments);
        if (!started) TESSEL_TRACE("app", started.message);
        return static_cast<bool>(started);
    };
}

bool IsWebAddress(std::string_view url) {
    std::size_t schemeLength = 0;
    if (StartsWithIgnoringAsciiCase(url, "http://")) {
        schemeLength = 7;
    } else if (StartsWithIgnoringAsciiCase(url, "https://")) {
        schemeLength = 8;
    } else {
        return false;
    }
    if (url.size() == schemeLength) return false;
    // The whole string, scheme included, must be free of blanks and control bytes; bytes of 0x80
    // and above pass, so UTF-8 in a host or path is kept.
    return std::all_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte != 0x7F;
    });
}

bool OpenUrl(std::string_view url, const std::filesystem::path& browserPath, const ProgramLauncher& launcher) {
    if (!IsWebAddress(url)) {
        TESSEL_TRACE("app", "not opened: not a web address");
        return false;
    }
    const std::string address(url);
    // The browser is tried only when the desktop opener could not be started at all.
    if (launcher({"xdg-open", address})) return true;
    return !browserPath.empty() && launcher({browserPath.string(), address});
}

bool OpenDocument(const std::filesystem::path& file, const ProgramLauncher& launcher) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error || !std::filesystem::is_regular_file(absolute, error)) {
        TESSEL_TRACE("app", "not opened: no such file");
        return false;
    }
    return launcher({"xdg-open", absolute.string()});
}

bool OpenFolder(const std::filesystem::path& folder, const ProgramLauncher& launcher) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error || !std::filesystem::is_directory(absolute, error)) {
        TESSEL_TRACE("app", "not opened: no such folder");
        return false;
    }
    return launcher({"xdg-open", absolute.string()});
}

}  // namespace tessel
