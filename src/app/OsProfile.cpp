/*
 * Parses the operating-system profile text into an OsProfile and chooses which text is in force.
 * ParseOsProfile splits the text on ";" and each pair on its first "=", then passes the trimmed
 * key and value to ApplyPair, which parses the value into the field for that key. A single bad
 * pair rejects the whole text. ResolveOsProfile tries the environment text, then the setting, and
 * otherwise falls back to the defaults.
 */
#include "app/OsProfile.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "base/Log.h"

namespace tessel {
namespace {

// Only spaces and tabs are trimmed; any other whitespace stays and then fails number parsing.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
    // In base 16, a "0x" or "0X" prefix is skipped; "0x" alone leaves nothing and fails.
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Trailing characters fail the parse, so "12a" is rejected rather than read as 12. A value too
    // large for the field reports an error and fails too.
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseVersion(std::string_view text, OsProfile& profile) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    while (true) {
        if (count == 3) return false;
        const auto dot = text.find('.');
        if (!ParseNumber(text.substr(0, dot), parts[count]) || parts[count] < 0) return false;
        ++count;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    // The build must fit in 16 bits, so 65536 is rejected.
    if (count < 2 || parts[2] > 0xFFFF) return false;
    profile.major = parts[0];
    profile.minor = parts[1];
    profile.build = parts[2];
    return true;
}

bool ParseMetrics(std::string_view text, OsProfile& profile) {
    // Empty names, as in "starter,,tabletpc" or after a trailing comma, are skipped. A listed flag
    // is only ever set to true here.
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view name = Trim(text.substr(0, comma));
        if (name == "starter") {
            profile.starter = true;
        } else if (name == "mediacenter") {
            profile.mediaCenter = true;
        } else if (name == "tabletpc") {
            profile.tabletPc = true;
        } else if (name == "serverr2") {
            profile.serverR2 = true;
        } else if (!name.empty()) {
            return false;
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return true;
}

bool ApplyPair(std::string_view key, std::string_view value, OsProfile& profile) {
    if (key == "version") return ParseVersion(value, profile);
    if (key == "servicepack") {
        // Kept as given, cut to its first 128 bytes.
        profile.servicePackText = std::string(value.substr(0, 128));
        return true;
    }
    if (key == "producttype") {
        unsigned type = 0;
        // Values above 255 are rejected rather than truncated into the 8-bit field.
        if (!ParseNumber(value, type) || type > 0xFF) return false;
        profile.productType = static_cast<std::uint8_t>(type);
        return true;
    }
    if (key == "suite") {
        // Base 16 applies only with the prefix, so "0x10" gives 16 and "10" gives 10.
        const bool hex = value.starts_with("0x") || value.starts_with("0X");
        return ParseNumber(value, profile.suiteMask, hex ? 16 : 10);
    }
    if (key == "product") return ParseNumber(value, profile.product);
    if (key == "64bit") {
        if (value != "0" && value != "1") return false;
        profile.is64Bit = value == "1";
        return true;
    }
    if (key == "metrics") return ParseMetrics(value, profile);
    // Any other key, including a misspelled one, rejects the whole profile.
    return false;
}

}  // namespace

std::optional<OsProfile> ParseOsProfile(std::string_view text) {
    OsProfile profile;
    while (!text.empty()) {
        const auto separator = text.find(';');
        const std::string_view pair = Trim(text.substr(0, separator));
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            // A non-empty pair without "=" is malformed. Empty pieces, as in ";;" or after a
            // trailing ";", are skipped above.
            if (equals == std::string_view::npos) return std::nullopt;
            // Each pair writes into the same profile, so a key given twice takes its later value.
            if (!ApplyPair(Trim(pair.substr(0, equals)), Trim(pair.substr(equals + 1)), profile)) return std::nullopt;
        }
        if (separator == std::string_view::npos) break;
        text.remove_prefix(separator + 1);
    }
    return profile;
}

OsProfile ResolveOsProfile(const std::optional<std::string>& environmentText,
                           const std::optional<std::string>& settingText) {
    // The order sets precedence, environment first. An unset or empty text is skipped silently,
    // while an invalid one is traced and the next text is tried.
    for (const auto* text : {&environmentText, &settingText}) {
        if (!*text || (*text)->empty()) continue;
        if (auto profile = ParseOsProfile(**text)) return *profile;
        TESSEL_TRACE("app", "OS profile \"" << **text << "\" is not valid; passed over");
    }
    return OsProfile{};
}

OsProfile LoadOsProfile(const std::optional<std::string>& settingText, const platform::EnvironmentLookup& environment) {
    return ResolveOsProfile(environment ? environment(std::string(kOsProfileVariable)) : std::nullopt, settingText);
}

}  // namespace tessel
