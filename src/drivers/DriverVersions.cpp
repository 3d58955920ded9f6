/*
 * Normalises and compares driver version texts. NormalizeDriverVersion cuts the text at blanks and
 * passes each run to NormalizeVersion. CompareVersions splits both texts at dots and blanks with
 * SplitParts and walks the parts in pairs. AsInteger decides whether a pair compares by numeric
 * value or by length and then text.
 */
#include "drivers/DriverVersions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

#include "base/Log.h"
#include "core/TextHelpers.h"

namespace tessel::drivers {
namespace {

// Every separator ends a part, so empty parts can appear. For example, "1..2" gives "1", "" and
// "2", and a trailing dot gives an empty last part.
std::vector<std::string_view> SplitParts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.' || text[i] == ' ') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Accepts digits only, with no sign. A value too large for unsigned long long makes from_chars
// fail, so such a part is compared by length and then as text.
std::optional<unsigned long long> AsInteger(std::string_view part) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string NormalizeDriverVersion(std::string_view text) {
    // Blanks separate parts as dots do; each blank-separated run is normalised on its own.
    std::string result;
    // For example, "1.02 beta" becomes NormalizeVersion("1.02"), then a blank, then
    // NormalizeVersion("beta"). Consecutive blanks keep an empty run between them.
    while (true) {
        const auto blank = text.find(' ');
        result += NormalizeVersion(text.substr(0, blank));
        if (blank == std::string_view::npos) break;
        result += ' ';
        text.remove_prefix(blank + 1);
    }
    return result;
}

int CompareVersions(std::string_view a, std::string_view b) {
    TESSEL_TRACE("drivers", "比较版本 Ver1:" << a << " Ver2:" << b);
    if (a == b) {
        TESSEL_TRACE("drivers", "版本相同");
        return 0;
    }
    const auto left = SplitParts(a);
    const auto right = SplitParts(b);
    int result = 0;
    // The loop stops at the first pair that differs. For example, "1.10" against "1.9" gives 1
    // because 10 > 9. "1.a" against "1.bb" gives -1 because the shorter part is smaller. "1.0"
    // against "1" gives 0 because the missing part counts as "0".
    for (std::size_t i = 0; i < std::max(left.size(), right.size()) && result == 0; ++i) {
        const std::string_view x = i < left.size() ? left[i] : "0";
        const std::string_view y = i < right.size() ? right[i] : "0";
        const auto xi = AsInteger(x);
        const auto yi = AsInteger(y);
        if (xi && yi) {
            result = *xi > *yi ? 1 : (*xi < *yi ? -1 : 0);
        } else if (x.size() != y.size()) {
            result = x.size() > y.size() ? 1 : -1;
        } else {
            const int order = x.compare(y);
            result = order > 0 ? 1 : (order < 0 ? -1 : 0);
        }
    }
    TESSEL_TRACE("drivers", "比较版本结果 " << result);
    return result;
}

}  // namespace tessel::drivers
