/*
 * Parses the text printed by adb and a few phone shell commands into serial numbers, a processor
 * family, a hash and screen figures, and returns nothing rather than a guess on anything
 * unexpected. Lines splits output on '\n'. Trim and Fields strip or split on the ASCII blanks of
 * IsBlank, which include '\r', so "\r\n" line ends fall away. WmValue picks the value of one "key:
 * value" line, which WmSize and WmDensity then read with PositiveNumber. No function keeps state
 * between calls.
 */
#include "phone/AdbOutput.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tessel {
namespace {

// A fixed ASCII set rather than std::isspace, so the result does not depend on the C locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Empty input gives no lines, and a final '\n' adds no empty line, while "a\n\nb" gives "a", "",
// "b". The '\r' of "\r\n" stays on the line for Trim or Fields to drop.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// The whole text must be the number: "420" gives 420, while "420 ", "+420", "0", "-5" and values
// beyond int give nothing.
std::optional<int> PositiveNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

// The value after "<prefix>:" on the line with that prefix; an "Override" line wins over a
// "Physical" one.
std::optional<std::string_view> WmValue(std::string_view output, std::string_view what) {
    std::optional<std::string_view> physical;
    std::optional<std::string_view> override;
    // Every line is checked, so a later line with the same key replaces an earlier one.
    for (std::string_view line : Lines(output)) {
        line = Trim(line);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (EqualsIgnoringCase(key, std::string("Physical ") + std::string(what))) physical = value;
        if (EqualsIgnoringCase(key, std::string("Override ") + std::string(what))) override = value;
    }
    return override ? override : physical;
}

}  // namespace

std::vector<std::string> AdbReadyDevices(std::string_view output) {
    std::vector<std::string> serials;
    bool listed = false;
    // Lines before the header are skipped; without a header the list stays empty.
    for (std::string_view line : Lines(output)) {
        if (!listed) {
            listed = EqualsIgnoringCase(Trim(line), "List of devices attached");
            continue;
        }
        const auto fields = Fields(line);
        // For "emulator-5554\tdevice" the serial is "emulator-5554"; "R58M unauthorized" is
        // skipped because its second field differs.
        if (fields.size() >= 2 && fields[1] == "device") serials.emplace_back(fields[0]);
    }
    return serials;
}

bool AdbListsPhone(std::string_view output) {
    return !AdbReadyDevices(output).empty();
}

std::optional<std::string> AdbAbi(std::string_view output) {
    const auto lines = Lines(output);
    if (lines.empty()) return std::nullopt;
    const std::string_view abi = Trim(lines.front());
    if (abi.empty()) return std::nullopt;
    const bool plain = std::all_of(abi.begin(), abi.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
    if (!plain) return std::nullopt;
    return std::string(abi);
}

std::optional<std::string> AdbSha256(std::string_view output) {
    constexpr std::size_t kDigits = 64;
    // Position 64 must be a blank other than '\n'. So "<64 digits>  /path" passes, while a hash
    // that ends its line, or shorter text such as an error message, gives nothing.
    if (output.size() <= kDigits || !IsBlank(output[kDigits]) || output[kDigits] == '\n') return std::nullopt;
    std::string hash;
    for (std::size_t i = 0; i < kDigits; ++i) {
        // Every character is lowered before the check, so the result is always lower case.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(output[i])));
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        hash += c;
    }
    return hash;
}

std::optional<std::pair<int, int>> WmSize(std::string_view output) {
    const auto value = WmValue(output, "size");
    if (!value) return std::nullopt;
    // Splits at the first 'x': "1080x2340" gives (1080, 2340), and "1080 x 2340" fails because
    // "1080 " is not a whole number.
    const auto x = value->find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = PositiveNumber(value->substr(0, x));
    const auto height = PositiveNumber(value->substr(x + 1));
    if (!width || !height) return std::nullopt;
    return std::pair{*width, *height};
}

std::optional<int> WmDensity(std::string_view output) {
    const auto value = WmValue(output, "density");
    if (!value) return std::nullopt;
    return PositiveNumber(*value);
}

}  // namespace tessel
