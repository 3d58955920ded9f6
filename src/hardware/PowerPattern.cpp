/*
 * Wraps a compiled PCRE2 pattern behind an opaque pointer, so the header needs no PCRE2 types. The
 * constructor compiles once; Matches and Capture create fresh match data on each call, so calls
 * share no match state. Moves hand the compiled code over, and copies are deleted.
 */
#include "hardware/PowerPattern.h"

// Must come before the include so the 8-bit (UTF-8) function names are selected.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <utility>

namespace tessel {
namespace {

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { ::pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

}  // namespace

struct PowerPattern::Code {
    pcre2_code* code = nullptr;
};

PowerPattern::PowerPattern(std::string_view pattern) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Invalid UTF-8 in a detected text (a badly decoded record) only fails to match there.
    pcre2_code* code = ::pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                       PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr);
    // On failure m_code stays null, which Valid reports and which makes Capture return nothing.
    if (code != nullptr) m_code = new Code{code};
}

PowerPattern::~PowerPattern() {
    if (m_code != nullptr) ::pcre2_code_free(m_code->code);
    delete m_code;
}

// The source is left null, so its destructor frees nothing.
PowerPattern::PowerPattern(PowerPattern&& other) noexcept : m_code(std::exchange(other.m_code, nullptr)) {}

PowerPattern& PowerPattern::operator=(PowerPattern&& other) noexcept {
    // Swapping hands the old code to other, whose destructor frees it.
    if (this != &other) std::swap(m_code, other.m_code);
    return *this;
}

bool PowerPattern::Matches(std::string_view text) const {
    return Capture(text, 0).has_value();
}

std::optional<std::string> PowerPattern::Capture(std::string_view text, int group) const {
    if (m_code == nullptr || group < 0) return std::nullopt;
    // Match data sized from the pattern holds an offset pair for every group.
    const MatchData data(::pcre2_match_data_create_from_pattern(m_code->code, nullptr));
    if (!data) return std::nullopt;
    // An empty view may carry no address, which PCRE2 refuses as a subject.
    const char* subject = text.empty() ? "" : text.data();
    const int count =
        ::pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, 0, data.get(), nullptr);
    // Groups past the count took no part in the match.
    if (count <= 0 || group >= count) return std::nullopt;
    const PCRE2_SIZE* offsets = ::pcre2_get_ovector_pointer(data.get());
    // The output vector keeps the start and end of group n at 2n and 2n+1.
    const auto pair = 2 * static_cast<std::size_t>(group);
    // An unset start, or an end before the start, yields nothing.
    if (offsets[pair] == PCRE2_UNSET || offsets[pair + 1] < offsets[pair]) return std::nullopt;
    return std::string(text.substr(offsets[pair], offsets[pair + 1] - offsets[pair]));
}

}  // namespace tessel
