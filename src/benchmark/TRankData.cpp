/*
 * Turns the score service's rank reply into a TRankData. SplitRankItems cuts the deciphered text
 * into records at "|", and then the first record into items at ",". ParseRankText maps seven items
 * to fields, each with its own default. ParseRankData deciphers before parsing, and FiguresOf
 * passes four of the fields on.
 */
#include "benchmark/TRankData.h"

#include <charconv>

#include "benchmark/ScoreCipher.h"

namespace tessel {
namespace {

// Accepts only an item that is wholly an int32: "42" gives 42, while "42x", "", " 42" or a value
// beyond int32 range give the fallback, and "-5" gives -5.
std::int32_t NumberOr(const std::string& item, std::int32_t fallback) {
    std::int32_t value = 0;
    const char* end = item.data() + item.size();
    const auto [stop, result] = std::from_chars(item.data(), end, value);
    return result == std::errc() && stop == end && !item.empty() ? value : fallback;
}

}  // namespace

std::vector<std::string> SplitRankItems(std::string_view text, char separator) {
    std::vector<std::string> items;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::string item;
        while (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n') {
            const char c = text[i];
            // A quoted part is copied without its marks and may hold the separator: 'a,b',c split
            // at "," gives "a,b" and "c".
            if (c == '"' || c == '\'') {
                const auto close = text.find(c, i + 1);
                if (close == std::string_view::npos) {
                    // An unclosed mark keeps the rest of the text as one part.
                    item.append(text.substr(i + 1));
                    i = text.size();
                    break;
                }
                item.append(text.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
            item += c;
            ++i;
        }
        if (!item.empty()) items.push_back(std::move(item));
        // Also moves past the end when the text ran out, which ends the outer loop.
        ++i;  // past the separator, CR or LF
    }
    return items;
}

std::optional<TRankData> ParseRankText(std::string_view plain, std::string_view machineId) {
    const std::vector<std::string> records = SplitRankItems(plain, '|');
    if (records.empty()) return std::nullopt;
    const std::vector<std::string> items = SplitRankItems(records.front(), ',');
    // Only the first record is read; any further records after "|" are ignored.
    if (items.size() < 7) return std::nullopt;
    TRankData rank;
    rank.serverFlag = NumberOr(items[0], 1);
    rank.extra2 = NumberOr(items[1], 3);
    rank.serverScore = NumberOr(items[2], 0);
    rank.extra4 = NumberOr(items[3], 0);
    rank.extra5 = NumberOr(items[4], 0);
    rank.aboveCount = NumberOr(items[5], 1);
    rank.beatenCount = NumberOr(items[6], 1);
    // A zero score refuses the reply, whether the service sent 0 or the item was not a number and
    // took the default.
    if (rank.serverScore == 0) return std::nullopt;
    // Counts below zero are no service's answer: such a reply is refused, not ranked.
    if (rank.aboveCount < 0 || rank.beatenCount < 0) return std::nullopt;
    // The id comes from the caller, not from the reply.
    rank.machineId = std::string(machineId);
    return rank;
}

std::optional<TRankData> ParseRankData(std::string_view body, std::string_view key, std::string_view machineId) {
    const std::optional<std::string> plain = DecipherScoreText(body, key);
    if (!plain) return std::nullopt;
    return ParseRankText(*plain, machineId);
}

RankFigures FiguresOf(const TRankData& rank) {
    return RankFigures{rank.serverFlag, rank.serverScore, rank.aboveCount, rank.beatenCount};
}

}  // namespace tessel
