#pragma once
// A regular expression of the power table: Perl syntax (PCRE2) over UTF-8 text, without Unicode
// properties, so "\W" and "\d" mean ASCII classes and every Chinese character is a non-word
// character. Letter case counts unless the pattern says otherwise ("(?i)").
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

class PowerPattern {
public:
    /// Compiles `pattern`; a malformed one is kept as such and never matches.
    explicit PowerPattern(std::string_view pattern);
    ~PowerPattern();
    PowerPattern(PowerPattern&&) noexcept;
    PowerPattern& operator=(PowerPattern&&) noexcept;
    PowerPattern(const PowerPattern&) = delete;
    PowerPattern& operator=(const PowerPattern&) = delete;

    bool Valid() const { return m_code != nullptr; }
    /// True when the pattern matches somewhere in `text`.
    bool Matches(std::string_view text) const;
    /// The text of capture group `group` of the first match; nothing when there is no match or the
    /// group took no part in it.
    std::optional<std::string> Capture(std::string_view text, int group) const;

private:
    struct Code;
    Code* m_code = nullptr;
};

}  // namespace tessel
