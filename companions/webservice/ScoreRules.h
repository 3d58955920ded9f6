#pragma once
// The ranking service's rules: reading a score report (the enciphered XML the program posts),
// judging whether its score can be trusted, and the rank text a rank query is answered with.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "webservice/WebServiceStore.h"

namespace tessel::webservice {

/// Why a kept score is left out of the ranking (bits of StoredScore::flags).
enum ScoreFlag : unsigned {
    kScoreOnBattery = 1U << 0,
    kScoreHighSpread = 1U << 1,
    kScoreUnverified = 1U << 2,
    kScoreFarFromModel = 1U << 3,
};

/// The largest report text read (after deciphering).
inline constexpr std::size_t kMaxReportBytes = std::size_t{64} * 1024;

/// A report that was refused, with a short reason for the answer.
struct ReportRefusal {
    std::string reason;
};

/// The report in a deciphered XML text, or why it is refused. The document is read without
/// network access and without document types: a text declaring any is refused whole.
std::variant<ScoreReport, ReportRefusal> ParseScoreReport(std::string_view xml);

/// The report in a posted body (Base64 of the enciphered XML).
std::variant<ScoreReport, ReportRefusal> ReadScoreReport(std::string_view body, std::string_view key);

/// The score a report of `type` is ranked by: processor for 1, graphics for 2, total for 3 and 5.
std::int64_t RankedScore(const ScoreReport& report);

/// The flags of a report given the ranked scores of the trusted reports of its type measured on
/// the same processor model (the report itself not among them).
unsigned JudgeScore(const ScoreReport& report, std::span<const std::int64_t> sameModelScores);

/// The rank text for `score` of `type` with `counts` of trusted scores around it:
/// "1,type,score,0,0,above,beaten". When nothing compares (an empty ranking, or only ties) both
/// counts are 1: an even place rather than a division by zero.
std::string RankText(int type, std::int64_t score, ScoreCounts counts);

/// beaten / (above + beaten) in percent, clamped to 1..99, as the program reads a rank text.
int Percentile(ScoreCounts counts);

/// The plain text of an enciphered Base64 value (a query's id or score), zero padding cut off;
/// nothing when it does not decipher. Blanks read as "+" (a "+" sent unencoded in a query).
std::optional<std::string> DecipherValue(std::string_view base64, std::string_view key);

}  // namespace tessel::webservice
