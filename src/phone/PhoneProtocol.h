#pragma once
// The line protocol between the program and the benchmark on the phone. A request is one command
// word and CR LF; the answer is one line. The records are flat JSON objects:
//   information: string members "model", "cpu", "mem", "screen", "battery", "os";
//   progress and score: integer members "int", "float", "mem", "2d", "3d", "sd", "rom", "db",
//   "screen" (the scores so far, 0 while not rated) and "id" (the test now running, 0..8 in that
//   order).
// Everything the phone sends is checked here: a record that is not a flat object of strings and
// numbers is refused whole, a number outside 64 bits refuses its record, and no score is taken
// above kMaxPhoneItemScore, so no sum of them can overflow.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessel {

inline constexpr std::string_view kPhoneVersionCommand = "VERSION";
inline constexpr std::string_view kPhoneStartedCommand = "STARTED";
inline constexpr std::string_view kPhoneBenchingCommand = "BENCHING";
inline constexpr std::string_view kPhoneBenchCommand = "BENCH";
inline constexpr std::string_view kPhoneProgressCommand = "PROGRESS";
inline constexpr std::string_view kPhoneScoreCommand = "SCORE";
inline constexpr std::string_view kPhoneInformationCommand = "INFORMATION";
inline constexpr std::string_view kPhoneTerminateCommand = "TERMINATE";
inline constexpr std::string_view kPhoneCancelBenchCommand = "CANCELBENCH";

/// The phone-side benchmark versions up to this one are too old and are replaced.
inline constexpr std::int64_t kPhoneOutdatedVersion = 24;
/// The largest score taken for one item; larger values count as this.
inline constexpr std::int64_t kMaxPhoneItemScore = 999'999'999;

/// The nine items, by their "id".
inline constexpr std::array<std::string_view, 9> kPhoneItemKeys = {"int", "float", "mem", "2d",    "3d",
                                                                   "sd",  "rom",   "db",  "screen"};

/// A flat JSON object: members whose values are strings or 64-bit integers. Booleans, null and
/// numbers with a fraction or exponent are skipped; nested objects and arrays refuse the object.
using JsonValue = std::variant<std::string, std::int64_t>;
std::optional<std::map<std::string, JsonValue>> ParseFlatJsonObject(std::string_view text);

/// Writes a string as a JSON string literal (quotes included).
std::string JsonString(std::string_view text);

struct PhoneInformation {
    std::string model, cpu, mem, screen, battery, os;
    bool operator==(const PhoneInformation&) const = default;
};
std::optional<PhoneInformation> ParsePhoneInformation(std::string_view record);
std::string FormatPhoneInformation(const PhoneInformation& information);

struct PhoneScores {
    /// By item id; negative values are kept as 0, values above kMaxPhoneItemScore as that.
    std::array<std::int64_t, 9> values{};
    /// The test now running; -1 when the record has none or an unknown one (a finished run).
    int id = -1;
    std::int64_t Value(std::string_view key) const;
    bool operator==(const PhoneScores&) const = default;
};
std::optional<PhoneScores> ParsePhoneScores(std::string_view record);
std::string FormatPhoneScores(const PhoneScores& scores);

/// An answer without its line end (a trailing CR LF, CR or LF).
std::string_view TrimAnswerLine(std::string_view answer);

/// The version in a "VERSION" answer: a positive decimal number and nothing else.
std::optional<std::int64_t> ParsePhoneVersion(std::string_view answer);

/// The phone's processor score in a score record: "int" plus "float".
std::int64_t PhoneProcessorScore(const PhoneScores& scores);

/// The phone's screen size in an information record: the first "WxH" in its "screen" member.
std::optional<std::pair<int, int>> PhoneScreenSize(const PhoneInformation& information);

}  // namespace tessel
