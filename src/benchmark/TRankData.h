#pragma once
// The rank data the score service answers a rank query with: enciphered text (ScoreCipher.h) of
// records separated by "|", of which the first counts, its items separated by ",". Seven items at
// least: server flag, two kept-but-unused values around the server's score, two more, and the
// counts of computers above and beaten.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/BenchmarkScores.h"

namespace tessel {

struct TRankData {
    std::int32_t serverFlag = 0;
    std::int32_t extra2 = 0;
    /// The enciphered machine id the query was made with.
    std::string machineId;
    std::int32_t serverScore = 0;
    std::int32_t extra4 = 0;
    std::int32_t extra5 = 0;
    std::int64_t aboveCount = 0;
    std::int64_t beatenCount = 0;
    bool operator==(const TRankData&) const = default;
};

/// Splits rank text at `separator`. Blanks before an item are skipped, a CR or LF ends an item as
/// the separator does, a part within single or double quotation marks is kept whole (the marks
/// themselves are dropped), and empty items are left out.
std::vector<std::string> SplitRankItems(std::string_view text, char separator);

/// The first record of deciphered rank text. Items that are not numbers take their defaults
/// (flag 1, second item 3, counts 1, the others 0). Fails with fewer than seven items, a server
/// score of 0, or a negative count.
std::optional<TRankData> ParseRankText(std::string_view plain, std::string_view machineId);

/// Deciphers `body` with `key` and parses it; nothing when either fails.
std::optional<TRankData> ParseRankData(std::string_view body, std::string_view key, std::string_view machineId);

/// The figures the percentile is worked out from.
RankFigures FiguresOf(const TRankData& rank);

}  // namespace tessel
