#pragma once
// Regular expressions of the program's name tables (graphics cards, power tables, phone and
// identifier texts): Perl syntax (PCRE2), always case-insensitive, over UTF-8 text.
//
// Compiled patterns are kept in a process-wide cache guarded by a lock, so any thread may call
// these; an invalid pattern is remembered as such and never matches.
#include <string>
#include <string_view>

namespace tessel {

/// The text of capture group `group` (0 = the whole match) of the first match of `pattern` in
/// `text`; empty when nothing matches, the pattern is not valid, or the group took no part in the
/// match (or does not exist).
std::string RegexCapture(std::string_view text, std::string_view pattern, int group);

/// True when `pattern` matches somewhere in `text`; false for an invalid pattern.
bool RegexMatches(std::string_view text, std::string_view pattern);

}  // namespace tessel
