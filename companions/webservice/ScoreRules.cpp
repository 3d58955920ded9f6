/*
 * Turns a posted score report into a checked ScoreReport or a ReportRefusal, and holds the rules
 * that rank and judge it. ReadScoreReport Base64-decodes and deciphers the body, cuts it at its
 * first zero byte and hands it to ParseScoreReport. ParseScoreReport screens the text, parses it
 * with libxml2 and walks the tree through ReadReport, ReadSection and ReadEnvironment; each step
 * returns the first refusal it meets. RankedScore picks the score a type is ranked by, which both
 * the zero check while reading and JudgeScore use. RankText and Percentile turn counts of trusted
 * scores around a score into the answer text and a percent.
 */
#include "webservice/ScoreRules.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "base/Base64.h"
#include "base/ReportCipher.h"

namespace tessel::webservice {
namespace {

// Each part score (processor, graphics, memory, disk) may be at most ten million; the total,
// checked against kMaxTotalScore, may reach four times that, as much as four parts at their
// maximum.
constexpr std::int64_t kMaxPartScore = 10'000'000;
constexpr std::int64_t kMaxTotalScore = 4 * kMaxPartScore;
// A leaf whose text is longer than this many bytes is refused; the length is taken after its text
// and CDATA pieces are joined.
constexpr std::size_t kMaxLeafBytes = 512;

// ReadSection demands each of these names exactly once in basehw and refuses any other; the two
// lists below are held to the same rule in scores and environment.
constexpr std::array<const char*, 9> kBaseHardwareLeaves = {
    "macid", "cpu", "motherboard", "videoadapter", "memory", "monitor", "harddisk", "cdrom", "model"};
// Only score, the four part scores and type are read from this list; the other leaves must still
// be present and within kMaxLeafBytes, but their values are not checked.
constexpr std::array<const char*, 20> kScoreLeaves = {"score",
                                                      "speedscore",
                                                      "displayscore",
                                                      "memoryscore",
                                                      "harddiskscore",
                                                      "cputemp",
                                                      "gputemp",
                                                      "hddtemp",
                                                      "mbtemp",
                                                      "cpufan",
                                                      "harddriveotherinfo",
                                                      "type",
                                                      "notebook",
                                                      "os",
                                                      "platform",
                                                      "cpufreq",
                                                      "dx9",
                                                      "freehd",
                                                      "memsize",
                                                      "mid"};
constexpr std::array<const char*, 10> kEnvironmentLeaves = {"cpumodel",     "cores",    "memorymb", "memoryspeed",
                                                            "kernel",       "governor", "power",    "powersaving",
                                                            "thermallimit", "spread"};

using Leaves = std::map<std::string, std::string, std::less<>>;

// libxml2 keeps element names as UTF-8 xmlChar strings, so the cast only changes the pointer type
// before the copy into a std::string.
std::string Name(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

// The element children of `parent`; nothing when it holds text or anything else between them.
std::optional<std::vector<xmlNode*>> ElementChildren(xmlNode* parent) {
    std::vector<xmlNode*> children;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            children.push_back(child);
        } else if (child->type == XML_TEXT_NODE) {
            // Whitespace between elements is layout and is skipped; any other text makes the whole
            // section unreadable.
            if (xmlIsBlankNode(child) == 0) return std::nullopt;
        } else if (child->type != XML_COMMENT_NODE) {
            // Comments are allowed; CDATA, processing instructions and every other node kind
            // refuse the section.
            return std::nullopt;
        }
    }
    return children;
}

// The leaves of a section, each exactly once, no other element, each holding text only.
std::variant<Leaves, ReportRefusal> ReadSection(xmlNode* section, std::span<const char* const> names) {
    const auto children = ElementChildren(section);
    if (!children) return ReportRefusal{"text between the elements of " + Name(section)};
    Leaves leaves;
    for (xmlNode* child : *children) {
        const std::string name = Name(child);
        // An element outside `names` is refused before its content is looked at, so the reason
        // names the first such element in document order.
        if (std::ranges::find(names, name) == names.end()) return ReportRefusal{"unknown element " + name};
        for (xmlNode* part = child->children; part != nullptr; part = part->next) {
            // Nested elements and comments inside a leaf are refused; text and CDATA pieces are
            // allowed and are joined below by xmlNodeGetContent.
            if (part->type != XML_TEXT_NODE && part->type != XML_CDATA_SECTION_NODE) {
                return ReportRefusal{"element " + name + " holds more than text"};
            }
        }
        // xmlNodeGetContent allocates the joined text, and xmlFree releases it when `content`
        // leaves scope; a null result reads as the empty string.
        std::unique_ptr<xmlChar, void (*)(void*)> content(xmlNodeGetContent(child), xmlFree);
        std::string text = content ? reinterpret_cast<const char*>(content.get()) : "";
        if (text.size() > kMaxLeafBytes) return ReportRefusal{"element " + name + " is too long"};
        // emplace leaves the map unchanged and returns false when the name is already there, which
        // is how a repeated leaf is caught.
        if (!leaves.emplace(name, std::move(text)).second) return ReportRefusal{"element " + name + " twice"};
    }
    // With unknown and repeated elements refused above, requiring every listed name here makes the
    // section hold exactly the listed leaves.
    for (const char* name : names) {
        if (!leaves.contains(name)) return ReportRefusal{std::string("missing element ") + name};
    }
    return leaves;
}

// Digits only: no sign, no blanks, no point; leading zeros pass, so "007" reads as 7. The limit of
// 18 digits keeps every value below 10^18, inside int64_t, so from_chars cannot overflow and its
// result need not be checked. The empty text and any value above `maximum` give nothing.
std::optional<std::int64_t> Decimal(std::string_view text, std::int64_t maximum) {
    if (text.empty() || text.size() > 18 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > maximum) return std::nullopt;
    return value;
}

// "2.5" → 25, "12" → 120: at most one decimal.
std::optional<int> Tenths(std::string_view text) {
    const auto point = text.find('.');
    // The part before the point, or the whole text when there is none, must be a decimal up to
    // 100000, so the result is at most 1000009 and fits an int. "10.3" gives 103, while "12.34",
    // "12." and ".5" are refused: digits must precede the point and exactly one digit must follow
    // it.
    const auto whole = Decimal(text.substr(0, point), 100'000);
    if (!whole) return std::nullopt;
    if (point == std::string_view::npos) return static_cast<int>(*whole * 10);
    const std::string_view fraction = text.substr(point + 1);
    if (fraction.size() != 1 || fraction[0] < '0' || fraction[0] > '9') return std::nullopt;
    return static_cast<int>(*whole * 10 + (fraction[0] - '0'));
}

// Every leaf looked up here exists, because ReadSection checked the names, so at() cannot throw.
// The four text fields are copied as they stand; the numbers and flags are parsed first, then
// checked in order, and the first failure becomes the refusal.
std::variant<ScoreEnvironment, ReportRefusal> ReadEnvironment(const Leaves& leaves) {
    ScoreEnvironment environment;
    environment.cpuModel = leaves.at("cpumodel");
    environment.kernel = leaves.at("kernel");
    environment.governor = leaves.at("governor");
    environment.power = leaves.at("power");
    const auto cores = Decimal(leaves.at("cores"), 65'536);
    const auto memoryMb = Decimal(leaves.at("memorymb"), std::int64_t{1} << 32);
    const auto memorySpeed = Decimal(leaves.at("memoryspeed"), 100'000);
    const auto spread = Tenths(leaves.at("spread"));
    const std::string& powerSaving = leaves.at("powersaving");
    const std::string& thermalLimit = leaves.at("thermallimit");
    // Zero cores is refused, while memorymb may be 0 and up to 2^32 and memoryspeed up to 100000.
    if (!cores || *cores == 0) return ReportRefusal{"cores out of range"};
    if (!memoryMb) return ReportRefusal{"memorymb out of range"};
    if (!memorySpeed) return ReportRefusal{"memoryspeed out of range"};
    // Only the form of spread is checked here; a spread above 10.0 % is kept and later flagged by
    // JudgeScore, not refused.
    if (!spread) return ReportRefusal{"spread is not a percentage"};
    if (environment.power != "ac" && environment.power != "battery" && environment.power != "unknown") {
        return ReportRefusal{"power is not ac, battery or unknown"};
    }
    // Each of these accepts exactly the texts "0" and "1"; "true" or "01" is refused.
    if ((powerSaving != "0" && powerSaving != "1") || (thermalLimit != "0" && thermalLimit != "1")) {
        return ReportRefusal{"powersaving and thermallimit must be 0 or 1"};
    }
    environment.cores = static_cast<int>(*cores);
    environment.memoryMb = *memoryMb;
    environment.memorySpeed = static_cast<int>(*memorySpeed);
    environment.spreadTenths = *spread;
    environment.powerSaving = powerSaving == "1";
    environment.thermalLimit = thermalLimit == "1";
    return environment;
}

std::variant<ScoreReport, ReportRefusal> ReadReport(xmlNode* root) {
    if (root == nullptr || Name(root) != "userdata") return ReportRefusal{"the root is not userdata"};
    const auto sections = ElementChildren(root);
    // The root must hold two or three element children in the fixed order basehw, scores, then
    // optionally environment, and nothing else.
    if (!sections || sections->size() < 2 || sections->size() > 3 || Name((*sections)[0]) != "basehw" ||
        Name((*sections)[1]) != "scores" || (sections->size() == 3 && Name((*sections)[2]) != "environment")) {
        return ReportRefusal{"userdata must hold basehw, scores and optionally environment"};
    }
    auto hardware = ReadSection((*sections)[0], kBaseHardwareLeaves);
    if (auto* refusal = std::get_if<ReportRefusal>(&hardware)) return std::move(*refusal);
    auto scores = ReadSection((*sections)[1], kScoreLeaves);
    if (auto* refusal = std::get_if<ReportRefusal>(&scores)) return std::move(*refusal);
    const Leaves& base = std::get<Leaves>(hardware);
    const Leaves& values = std::get<Leaves>(scores);

    ScoreReport report;
    report.macid = base.at("macid");
    // macid must be a decimal of at most 18 digits, but it is kept as text, leading zeros
    // included.
    if (!Decimal(report.macid, std::numeric_limits<std::int64_t>::max())) return ReportRefusal{"macid is not decimal"};
    const auto type = Decimal(values.at("type"), 5);
    // Decimal caps type at 5, leaving 0 to 5; refusing 0 and 4 lets exactly 1, 2, 3 and 5 through.
    if (!type || *type == 0 || *type == 4) return ReportRefusal{"type is not 1, 2, 3 or 5"};
    report.type = static_cast<int>(*type);
    // Each entry pairs a leaf name with the ScoreReport member it fills, through a pointer to
    // member, and with its own limit: the total may reach kMaxTotalScore, each part kMaxPartScore.
    // The first score out of range refuses the report.
    struct Score {
        const char* name;
        std::int64_t ScoreReport::*field;
        std::int64_t maximum;
    };
    static constexpr Score kScores[] = {
        {"score", &ScoreReport::total, kMaxTotalScore},          {"speedscore", &ScoreReport::processor, kMaxPartScore},
        {"displayscore", &ScoreReport::graphics, kMaxPartScore}, {"memoryscore", &ScoreReport::memory, kMaxPartScore},
        {"harddiskscore", &ScoreReport::disk, kMaxPartScore},
    };
    for (const auto& score : kScores) {
        const auto value = Decimal(values.at(score.name), score.maximum);
        if (!value) return ReportRefusal{std::string(score.name) + " out of range"};
        report.*score.field = *value;
    }
    // A configuration picture (type 5) may come from a computer that has not run the benchmark.
    if (RankedScore(report) == 0 && report.type != 5) return ReportRefusal{"the ranked score is 0"};
    // The hardware texts are taken only after the scores have passed; apart from ReadSection's
    // length limit they are stored unchecked.
    report.cpu = base.at("cpu");
    report.motherboard = base.at("motherboard");
    report.videoAdapter = base.at("videoadapter");
    report.memoryText = base.at("memory");
    report.monitor = base.at("monitor");
    report.hardDisk = base.at("harddisk");
    report.cdrom = base.at("cdrom");
    report.model = base.at("model");
    // The environment is read last and only when present; its absence is no refusal, and
    // JudgeScore later marks such a report kScoreUnverified.
    if (sections->size() == 3) {
        auto leaves = ReadSection((*sections)[2], kEnvironmentLeaves);
        if (auto* refusal = std::get_if<ReportRefusal>(&leaves)) return std::move(*refusal);
        auto environment = ReadEnvironment(std::get<Leaves>(leaves));
        if (auto* refusal = std::get_if<ReportRefusal>(&environment)) return std::move(*refusal);
        report.environment = std::get<ScoreEnvironment>(std::move(environment));
    }
    return report;
}

}  // namespace

std::variant<ScoreReport, ReportRefusal> ParseScoreReport(std::string_view xml) {
    // The size limit comes first, so the string searches below never scan more than
    // kMaxReportBytes.
    if (xml.size() > kMaxReportBytes) return ReportRefusal{"report too large"};
    // Document types are what entity expansion and external loads hang on; a score report never
    // has one, so a text naming any is refused before the parser sees it. The text is read as
    // UTF-8 whatever its declaration says, so no other encoding can hide the markup.
    if (xml.find("<!DOCTYPE") != std::string_view::npos || xml.find("<!ENTITY") != std::string_view::npos) {
        return ReportRefusal{"document types are not accepted"};
    }
    // ReadScoreReport already cuts its plain text at the first zero byte, so this refusal is met
    // by texts passed to ParseScoreReport directly.
    if (xml.find('\0') != std::string_view::npos) return ReportRefusal{"zero byte in the report"};
    // XML_PARSE_NONET forbids network fetches during the parse; the other two options keep libxml2
    // from printing errors and warnings, leaving a null document as the only sign of failure.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", options), xmlFreeDoc);
    if (!document) return ReportRefusal{"not well-formed XML"};
    // A second check on the parsed tree: a document that still carries an internal or external
    // subset is refused.
    if (document->intSubset != nullptr || document->extSubset != nullptr) {
        return ReportRefusal{"document types are not accepted"};
    }
    return ReadReport(xmlDocGetRootElement(document.get()));
}

// Runs the same decode, decipher and cut steps as ReadScoreReport, but on a short query value, so
// every failure gives nothing rather than a reason.
std::optional<std::string> DecipherValue(std::string_view base64, std::string_view key) {
    std::string text(base64);
    std::ranges::replace(text, ' ', '+');
    const auto cipher = Base64Decode(text);
    if (!cipher || cipher->empty()) return std::nullopt;
    auto plain = ReportDecrypt(*cipher, key);
    if (!plain) return std::nullopt;
    // find gives npos when there is no zero byte, and min turns that into the size, so erase
    // removes nothing; otherwise the zero byte and everything after it go.
    plain->erase(std::min(plain->size(), plain->find('\0')));
    return plain;
}

std::variant<ScoreReport, ReportRefusal> ReadScoreReport(std::string_view body, std::string_view key) {
    // Base64 is 4/3 of the bytes, the cipher pads at most 8.
    if (body.size() > kMaxReportBytes / 3 * 4 + 64) return ReportRefusal{"report too large"};
    const auto cipher = Base64Decode(body);
    if (!cipher || cipher->empty()) return ReportRefusal{"not Base64"};
    auto plain = ReportDecrypt(*cipher, key);
    if (!plain) return ReportRefusal{"does not decipher"};
    plain->erase(std::min(plain->size(), plain->find('\0')));
    // The deciphered text goes through every check of ParseScoreReport, including its own size
    // limit.
    return ParseScoreReport(*plain);
}

std::int64_t RankedScore(const ScoreReport& report) {
    // Every type other than 1 and 2 is ranked by the total: 3 and 5 as read, and any other value
    // as well.
    switch (report.type) {
        case 1:
            return report.processor;
        case 2:
            return report.graphics;
        default:
            return report.total;
    }
}

// Which reports are kept out of the ranking:
//
// | flag              | when                                                                   |
// |-------------------|------------------------------------------------------------------------|
// | kScoreOnBattery   | power is "battery": the processor runs below its speed on battery      |
// | kScoreHighSpread  | the run's repeated processor measurements spread by more than 10 %     |
// | kScoreUnverified  | the report has no environment (an older program): nothing to check     |
// | kScoreFarFromModel| at least 5 trusted reports of the same processor model and type exist, |
// |                   | and the score lies outside median ± max(4 × 1.4826 × MAD, 25 % of the  |
// |                   | median)                                                                |
//
// The last rule is the Hampel identifier of robust statistics: the median absolute deviation
// (MAD) times 1.4826 estimates the standard deviation of normally distributed scores without
// being pulled by the outliers themselves, and 4 of them keeps an honest machine's bad day in.
// The floor of 25 % of the median keeps a model whose reports agree closely (a MAD near 0) from
// flagging every small difference of memory or disk; 5 reports are the fewest a median and a MAD
// mean anything for. A report is judged once, against the reports kept before it.
unsigned JudgeScore(const ScoreReport& report, std::span<const std::int64_t> sameModelScores) {
    // A report without an environment gets this single flag and is not checked for battery, spread
    // or distance from its model at all.
    if (!report.environment) return kScoreUnverified;
    unsigned flags = 0;
    const ScoreEnvironment& environment = *report.environment;
    if (environment.power == "battery") flags |= kScoreOnBattery;
    if (environment.spreadTenths > 100) flags |= kScoreHighSpread;
    if (sameModelScores.size() >= 5) {
        // median takes its vector by value and sorts that copy, so `scores` keeps its order for
        // the deviations below; an even count averages the two middle values.
        const auto median = [](std::vector<double> values) {
            std::ranges::sort(values);
            const std::size_t middle = values.size() / 2;
            return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
        };
        const std::vector<double> scores(sameModelScores.begin(), sameModelScores.end());
        const double center = median(scores);
        std::vector<double> deviations;
        deviations.reserve(scores.size());
        for (const double score : scores) deviations.push_back(std::abs(score - center));
        // Worked example: scores 100, 110, 120, 130 and 400 give a median of 120 and deviations
        // 20, 10, 0, 10 and 280, whose median is 10. 4 × 1.4826 × 10 ≈ 59.3 beats 25 % of 120 =
        // 30, so a report scoring 200, which is 80 away, is flagged, while 170, only 50 away, is
        // not.
        const double allowed = std::max(4.0 * 1.4826 * median(deviations), 0.25 * center);
        if (std::abs(static_cast<double>(RankedScore(report)) - center) > allowed) flags |= kScoreFarFromModel;
    }
    return flags;
}

std::string RankText(int type, std::int64_t score, ScoreCounts counts) {
    // For example, type 3, score 5000, 12 above and 30 below gives "1,3,5000,0,0,12,30".
    if (counts.above + counts.below == 0) counts = ScoreCounts{1, 1};
    return "1," + std::to_string(type) + "," + std::to_string(score) + ",0,0," + std::to_string(counts.above) + "," +
           std::to_string(counts.below);
}

int Percentile(ScoreCounts counts) {
    if (counts.above + counts.below == 0) return 50;
    // Integer division rounds down: 1 above and 2 below gives 200 / 3 = 66. 0 above and 5 below
    // gives 100, clamped to 99, and 5 above with none below gives 0, clamped to 1.
    const std::int64_t percent = counts.below * 100 / (counts.above + counts.below);
    return static_cast<int>(std::clamp<std::int64_t>(percent, 1, 99));
}

}  // namespace tessel::webservice
