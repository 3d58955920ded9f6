/*
 * Matches product texts against the vendor table. The text is split once into lower-cased ASCII
 * words with their byte offsets. Every pattern of every entry is then tried: ASCII patterns as
 * runs of consecutive words through PatternWordMatches, non-ASCII ones as raw substrings. The
 * match with the smallest byte offset wins, ties going to the longer pattern and then to the
 * earlier table entry. FindVendorByKey is a separate lookup by key.
 */
#include "VendorMatcher.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace tessel::vendor {
namespace {

// Locale-free: the texts are UTF-8 and only ASCII letters and digits make up a word.
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsAsciiUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsWordCharacter(char c) {
    return IsAsciiDigit(c) || IsAsciiLower(c) || IsAsciiUpper(c);
}
char ToLowerAscii(char c) {
    return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

struct Word {
    std::string text;  // lower case
    // Byte offset of the word's first character in the text, so word matches and substring matches
    // compare on one scale.
    std::size_t offset;
};

std::vector<Word> SplitWords(std::string_view text) {
    std::vector<Word> words;
    std::size_t position = 0;
    while (position < text.size()) {
        // Every other byte separates words, so "WD_BLACK" yields "wd" and "black", and Chinese
        // text yields no words at all.
        if (!IsWordCharacter(text[position])) {
            ++position;
            continue;
        }
        Word word{{}, position};
        while (position < text.size() && IsWordCharacter(text[position])) {
            word.text.push_back(ToLowerAscii(text[position]));
            ++position;
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool IsAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Splits at `separator`, keeping no empty parts.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const std::size_t end = text.find(separator);
        const std::string_view part = text.substr(0, end);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string_view::npos) break;
        // Consecutive separators give empty parts, which are dropped: "a||b" yields "a" and "b".
        text.remove_prefix(end + 1);
    }
    return parts;
}

// Where the words of an ASCII pattern first match in `words`, as a byte offset into the text.
std::size_t FindWords(std::string_view pattern, const std::vector<Word>& words) {
    // A leading '=' requires the pattern to cover every word: "=gsm" matches "GSM" but not "GSM
    // 27".
    const bool wholeText = !pattern.empty() && pattern.front() == '=';
    if (wholeText) pattern.remove_prefix(1);
    const std::vector<std::string_view> patternWords = Split(pattern, ' ');
    // A pattern with more words than the text can never fit.
    if (patternWords.empty() || patternWords.size() > words.size()) return std::string_view::npos;
    if (wholeText && patternWords.size() != words.size()) return std::string_view::npos;
    // Slides the pattern over each starting word and returns the first fit. "wireless ac ####" on
    // "Intel Wireless AC 9560" fits at the second word, offset 6.
    for (std::size_t first = 0; first + patternWords.size() <= words.size(); ++first) {
        bool matched = true;
        for (std::size_t i = 0; i < patternWords.size() && matched; ++i) {
            matched = PatternWordMatches(patternWords[i], words[first + i].text);
        }
        if (matched) return words[first].offset;
    }
    return std::string_view::npos;
}

}  // namespace

bool PatternWordMatches(std::string_view patternWord, std::string_view word) {
    std::size_t i = 0;
    for (; i < patternWord.size(); ++i) {
        const char expected = patternWord[i];
        // A '*' accepts any rest, even an empty one: "st#*" matches both "st2000dm008" and "st1".
        if (expected == '*') return true;
        if (i >= word.size()) return false;
        const char actual = word[i];
        bool ok = false;
        switch (expected) {
            case '#':
                ok = IsAsciiDigit(actual);
                break;
            case '@':
                ok = IsAsciiLower(actual);
                break;
            case '$':
                ok = IsAsciiDigit(actual) || (actual >= 'a' && actual <= 'f');
                break;
            default:
                ok = actual == expected;
                break;
        }
        if (!ok) return false;
    }
    // Without a '*', the word must end exactly where the pattern does: "wd" does not match "wds".
    return i == word.size();
}

const VendorEntry* RecogniseVendor(std::string_view text) {
    const std::vector<Word> words = SplitWords(text);
    const VendorEntry* best = nullptr;
    std::size_t bestOffset = std::string_view::npos;
    std::size_t bestLength = 0;
    for (const VendorEntry& entry : kVendors) {
        for (const std::string_view pattern : Split(entry.patterns, '|')) {
            // Non-ASCII patterns search the raw text, and their byte offsets compare directly with
            // word offsets.
            const std::size_t offset = IsAscii(pattern) ? FindWords(pattern, words) : text.find(pattern);
            if (offset == std::string_view::npos) continue;
            // For "ASUS GeForce RTX 3060", asus matches at offset 0 and geforce at 5, so asus
            // wins. An equal offset needs a strictly longer pattern to replace the current best.
            if (best == nullptr || offset < bestOffset || (offset == bestOffset && pattern.size() > bestLength)) {
                best = &entry;
                bestOffset = offset;
                bestLength = pattern.size();
            }
        }
    }
    return best;
}

const VendorEntry* FindVendorByKey(std::string_view key) {
    for (const VendorEntry& entry : kVendors) {
        if (entry.key.size() != key.size()) continue;
        bool same = true;
        // Table keys are lower case, so only the argument is folded.
        for (std::size_t i = 0; i < key.size() && same; ++i) same = ToLowerAscii(key[i]) == entry.key[i];
        if (same) return &entry;
    }
    return nullptr;
}

}  // namespace tessel::vendor
