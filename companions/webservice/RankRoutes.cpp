/*
 * Serves score reports and rankings, sharing the store and report key from the route context. The
 * report POST reads a ciphered report, judges it against trusted scores of the same processor
 * model, and stores it with its ranked score and flags. The rank query deciphers a type, machine
 * id and score and returns a ciphered rank text built from counts of trusted scores above and
 * below. The ranking page and configuration picture render HTML and SVG from the store; a score
 * with zero flags counts in rankings, and set flags become listed reasons.
 */
#include "webservice/RankRoutes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "base/Base64.h"
#include "base/HtmlText.h"
#include "base/Log.h"
#include "base/ReportCipher.h"
#include "net/FormEncoding.h"
#include "webservice/ScoreRules.h"

namespace tessel::webservice {
namespace {

// The row limits of the top table and of the table of scores left out of the ranking.
constexpr int kTopCount = 20;
constexpr int kFlaggedCount = 20;

// Type 3 and any unknown type fall through to the default name.
const char* TypeName(int type) {
    switch (type) {
        case 1:
            return "处理器性能";
        case 2:
            return "显卡性能";
        case 5:
            return "整机配置";
        default:
            return "综合性能";
    }
}

std::optional<int> RankType(const std::string& text) {
    // Only these four one-digit texts are accepted, so "4" or "03" are refused; text[0] - '0'
    // turns the digit into the number.
    if (text == "1" || text == "2" || text == "3" || text == "5") return text[0] - '0';
    return std::nullopt;
}

// The digit cap keeps values in range: 9 digits for a score fit std::int64_t when parsed, and 20
// digits bound a machine id kept as text.
bool IsDecimal(const std::string& text, std::size_t maxDigits) {
    return !text.empty() && text.size() <= maxDigits &&
           std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

void Refuse(WebResponse& response, int status, const std::string& reason) {
    response.status = status;
    response.SetContent(reason, "text/plain; charset=utf-8");
}

// Each set flag adds one reason, in a fixed order. The spread is in tenths of a percent, so
// spreadTenths 123 reads "12.3%". A missing environment shows 0.0.
std::vector<std::string> Reasons(const StoredScore& score) {
    std::vector<std::string> reasons;
    if ((score.flags & kScoreUnverified) != 0) reasons.emplace_back("缺少测试环境信息，成绩无法核实");
    if ((score.flags & kScoreOnBattery) != 0) reasons.emplace_back("使用电池供电时测试，处理器可能降速");
    if ((score.flags & kScoreHighSpread) != 0) {
        const int spread = score.report.environment ? score.report.environment->spreadTenths : 0;
        reasons.push_back("多次测量波动 " + std::to_string(spread / 10) + "." + std::to_string(spread % 10) +
                          "%，超过 10%");
    }
    if ((score.flags & kScoreFarFromModel) != 0) reasons.emplace_back("与同型号处理器的成绩相差过大");
    return reasons;
}

// The result is already HTML-escaped, so tables insert it as it is. For example, memoryMb 16384
// shows as "16.0 GB", and memorySpeed 0 is left out.
std::string EnvironmentSummary(const ScoreReport& report) {
    if (!report.environment) return "未提供";
    const ScoreEnvironment& e = *report.environment;
    std::string text = std::to_string(e.cores) + " 线程 · ";
    char memory[32];
    (void)std::snprintf(memory, sizeof memory, "%.1f GB", static_cast<double>(e.memoryMb) / 1024.0);
    text += memory;
    if (e.memorySpeed > 0) text += " " + std::to_string(e.memorySpeed) + " MT/s";
    text += " · " + (e.power == "ac" ? std::string("交流电源") : e.power == "battery" ? "电池" : "电源未知");
    if (!e.governor.empty()) text += " · " + e.governor;
    if (!e.kernel.empty()) text += " · 内核 " + e.kernel;
    if (e.powerSaving) text += " · 节能模式";
    if (e.thermalLimit) text += " · 曾因温度降频";
    return EscapeHtml(text);
}

// Prefers the report's own cpu text, then the environment's model, then empty.
std::string Processor(const ScoreReport& report) {
    if (!report.cpu.empty()) return report.cpu;
    return report.environment ? report.environment->cpuModel : std::string();
}

constexpr const char* kPageStyle = R"css(
body { margin: 0; font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", "Noto Sans CJK SC", sans-serif;
       background: #f3f6fa; color: #23303f; }
header { background: #1f6fc5; color: #fff; padding: 18px 32px; }
header h1 { margin: 0 0 8px; font-size: 24px; }
nav a { color: #d8e8fb; margin-right: 18px; text-decoration: none; }
nav a.current { color: #fff; font-weight: bold; border-bottom: 2px solid #fff; }
main { max-width: 1080px; margin: 0 auto; padding: 20px 32px; }
section { background: #fff; border-radius: 6px; box-shadow: 0 1px 3px rgba(0,0,0,.08); margin-bottom: 20px;
          padding: 16px 20px; }
h2 { font-size: 18px; margin: 0 0 12px; color: #1f6fc5; }
table { width: 100%; border-collapse: collapse; font-size: 14px; }
th { text-align: left; background: #eef3f9; padding: 8px; }
td { padding: 8px; border-top: 1px solid #e6ebf1; vertical-align: top; }
td.score { font-weight: bold; color: #d0532a; }
td.env { color: #66788a; font-size: 12px; }
.mine p { margin: 4px 0; }
.mine .big { font-size: 28px; color: #d0532a; font-weight: bold; }
.reason { color: #b23b2a; }
footer { color: #8795a3; font-size: 12px; text-align: center; padding: 12px; }
)css";

}  // namespace

// Counts trusted scores above and below `score`, minus this machine's own latest report when its
// flags are zero. For example, if the earlier run scored 900 and the query asks about 800, `above`
// drops by one. An equal score changes neither count, and neither count goes below zero.
std::optional<ScoreCounts> CountAround(WebServiceStore& store, int type, std::int64_t score, const std::string& macid) {
    auto counts = store.CountTrustedAround(type, score);
    if (!counts) return std::nullopt;
    // A machine is not compared with itself: its own ranked report (an earlier run) is taken out.
    if (const auto own = store.LatestScore(type, macid); own && own->flags == 0) {
        if (own->rankedScore > score && counts->above > 0) --counts->above;
        if (own->rankedScore < score && counts->below > 0) --counts->below;
    }
    return counts;
}

// The configuration picture of a machine's latest type-5 report: its main parts and scores on a
// card of forum-signature size, as SVG. Every text is escaped.
std::string ConfigurationPictureSvg(const StoredScore& score) {
    const ScoreReport& report = score.report;
    const std::pair<const char*, std::string> lines[] = {
        {"处理器", report.cpu},      {"主板", report.motherboard}, {"显卡", report.videoAdapter},
        {"内存", report.memoryText}, {"硬盘", report.hardDisk},    {"显示器", report.monitor},
    };
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"560\" height=\"200\" viewBox=\"0 0 560 200\">\n"
        "<rect width=\"560\" height=\"200\" rx=\"8\" fill=\"#1B5FB5\"/>\n"
        "<rect x=\"6\" y=\"34\" width=\"548\" height=\"160\" rx=\"6\" fill=\"#FFFFFF\"/>\n"
        "<g font-family=\"WenQuanYi Micro Hei, Microsoft YaHei, sans-serif\">\n"
        "<text x=\"16\" y=\"24\" font-size=\"16\" font-weight=\"bold\" fill=\"#FFFFFF\">Tessel 电脑配置图</text>\n";
    svg += "<text x=\"544\" y=\"24\" font-size=\"14\" fill=\"#FFFFFF\" text-anchor=\"end\">综合得分 " +
           std::to_string(report.total) + "</text>\n";
    int y = 58;
    for (const auto& [label, value] : lines) {
        svg += "<text x=\"18\" y=\"" + std::to_string(y) + "\" font-size=\"13\" fill=\"#5A6B80\">" + label +
               "</text><text x=\"84\" y=\"" + std::to_string(y) + "\" font-size=\"13\" fill=\"#1F2D3D\">" +
               EscapeHtml(value.empty() ? "—" : value) + "</text>\n";
        y += 24;
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

// Builds the page in order: navigation, this machine's place, the picture section for type 5, the
// top list, the flagged list and the footer. An empty macid means no own place is looked up. `id`
// is the ciphered id carried in links.
std::string RankingPageHtml(WebServiceStore& store, int type, const std::string& macid, const std::string& id,
                            const std::string& origin) {
    std::string html;
    html += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>Tessel 性能排行榜 · ";
    html += TypeName(type);
    html += "</title>\n<style>";
    html += kPageStyle;
    html += "</style>\n</head>\n<body>\n<header>\n<h1>Tessel 电脑性能排行榜</h1>\n<nav>";
    for (const int kind : {3, 1, 2, 5}) {
        std::string link = std::string(kRankingPagePath) + "?type=" + std::to_string(kind);
        // Carrying the ciphered id keeps the viewer's own place when switching between types.
        if (!id.empty()) link += "&id=" + UrlEncode(id);
        html += "<a href=\"" + EscapeHtml(link) + "\"" + (kind == type ? " class=\"current\"" : "") + ">" +
                TypeName(kind) + "</a>";
    }
    html += "</nav>\n</header>\n<main>\n";

    html += "<section class=\"mine\">\n<h2>本机的位置</h2>\n";
    const auto mine = macid.empty() ? std::nullopt : store.LatestScore(type, macid);
    if (!mine) {
        html += "<p>本机还没有" + std::string(TypeName(type)) + "的成绩。完成一次性能测试后即可在这里看到名次。</p>\n";
    } else if (mine->rankedScore == 0) {
        // A configuration picture sent before any benchmark: nothing to place yet.
        html += "<p>本机还没有性能测试成绩。完成一次性能测试后，再生成的配置图会带上得分和名次。</p>\n";
    } else {
        html += "<p>本机得分 <span class=\"big\">" + std::to_string(mine->rankedScore) + "</span></p>\n";
        html += "<p>" + EscapeHtml(Processor(mine->report)) + "</p>\n";
        if (mine->flags == 0) {
            // If the store fails, the counts fall back to zero, which reads as first place. The
            // place is above + 1, so 4 machines above gives place 5.
            const auto counts = CountAround(store, type, mine->rankedScore, macid).value_or(ScoreCounts{});
            html += "<p>第 " + std::to_string(counts.above + 1) + " 名，超过了 " + std::to_string(Percentile(counts)) +
                    "% 的电脑。</p>\n";
        } else {
            html += "<p>本机的成绩未计入排名：";
            bool first = true;
            for (const auto& reason : Reasons(*mine)) {
                html += (first ? "" : "；") + std::string("<span class=\"reason\">") + EscapeHtml(reason) + "</span>";
                first = false;
            }
            html += "。请在接通电源、关闭其他程序后重新测试。</p>\n";
        }
    }
    html += "</section>\n";

    // The hardware page's report asks for the configuration picture: shown here, with its address
    // for use as a forum signature.
    if (type == 5 && mine) {
        const std::string picture = origin + kConfigurationPicturePath + "?id=" + UrlEncode(id);
        html += "<section>\n<h2>本机配置图</h2>\n<p><img src=\"" + EscapeHtml(picture) +
                "\" alt=\"本机配置图\" width=\"560\" height=\"200\"></p>\n<p>图片地址可用作论坛签名：<code>" +
                EscapeHtml(picture) + "</code></p>\n</section>\n";
    }

    html += "<section>\n<h2>" + std::string(TypeName(type)) + "前 " + std::to_string(kTopCount) +
            " 名</h2>\n<table>\n<tr><th>名次</th><th>得分</th><th>处理器</th><th>显卡</th><th>内存</th>"
            "<th>测试环境</th></tr>\n";
    // The top list comes from the store in order, and the place is simply the row's position in
    // it.
    const auto top = store.TopScores(type, kTopCount);
    int place = 0;
    for (const auto& score : top) {
        ++place;
        html += "<tr" + std::string(score.report.macid == macid ? " class=\"mine\"" : "") + "><td>" +
                std::to_string(place) + "</td><td class=\"score\">" + std::to_string(score.rankedScore) + "</td><td>" +
                EscapeHtml(Processor(score.report)) + "</td><td>" + EscapeHtml(score.report.videoAdapter) +
                "</td><td>" + EscapeHtml(score.report.memoryText) + "</td><td class=\"env\">" +
                EnvironmentSummary(score.report) + "</td></tr>\n";
    }
    if (top.empty()) html += "<tr><td colspan=\"6\">还没有已核实的成绩。</td></tr>\n";
    html += "</table>\n</section>\n";

    const auto flagged = store.FlaggedScores(type, kFlaggedCount);
    html += "<section>\n<h2>未计入排名的成绩</h2>\n";
    if (flagged.empty()) {
        html += "<p>最近没有被排除的成绩。</p>\n";
    } else {
        html += "<table>\n<tr><th>得分</th><th>处理器</th><th>测试环境</th><th>原因</th></tr>\n";
        for (const auto& score : flagged) {
            std::string reasons;
            for (const auto& reason : Reasons(score)) reasons += (reasons.empty() ? "" : "；") + EscapeHtml(reason);
            html += "<tr><td class=\"score\">" + std::to_string(score.rankedScore) + "</td><td>" +
                    EscapeHtml(Processor(score.report)) + "</td><td class=\"env\">" + EnvironmentSummary(score.report) +
                    "</td><td class=\"reason\">" + reasons + "</td></tr>\n";
        }
        html += "</table>\n";
    }
    html +=
        "</section>\n</main>\n<footer>排名只计入每台电脑最新的一次成绩。使用电池供电、多次测量波动超过 "
        "10%、缺少测试环境信息或与同型号处理器成绩相差过大的成绩不计入排名与百分比。</footer>\n"
        "</body>\n</html>\n";
    return html;
}

void RegisterRankRoutes(RouteTable& routes, RouteContext& context) {
    // Refuses an unreadable report with 400. Same-model scores are gathered only when the report
    // has an environment; otherwise JudgeScore gets an empty list.
    routes.Add("POST", kScoreReportPath, [&context](const WebRequest& request, WebResponse& response) {
        auto read = ReadScoreReport(request.body, context.reportKey);
        if (const auto* refusal = std::get_if<ReportRefusal>(&read)) {
            Refuse(response, 400, refusal->reason);
            return;
        }
        const ScoreReport& report = std::get<ScoreReport>(read);
        const std::int64_t ranked = RankedScore(report);
        std::vector<std::int64_t> sameModel;
        if (report.environment) {
            auto scores = context.store.TrustedScoresOfModel(report.type, report.environment->cpuModel);
            if (!scores) {
                Refuse(response, 500, "not stored");
                return;
            }
            // The machine's own earlier report is replaced by this one and does not judge it.
            if (const auto own = context.store.LatestScore(report.type, report.macid);
                own && own->flags == 0 && own->report.environment &&
                own->report.environment->cpuModel == report.environment->cpuModel) {
                // Only one matching value is erased, since other machines may hold the same score.
                if (const auto at = std::ranges::find(*scores, own->rankedScore); at != scores->end()) {
                    scores->erase(at);
                }
            }
            sameModel = std::move(*scores);
        }
        const unsigned flags = JudgeScore(report, sameModel);
        // AddScore returning 0 is taken as a failed store.
        if (context.store.AddScore(report, ranked, flags) == 0) {
            Refuse(response, 500, "not stored");
            return;
        }
        TESSEL_TRACE("webservice", "score report type " << report.type << " score " << ranked << " flags " << flags);
        response.SetContent("OK", "text/plain");
    });

    routes.Get(kRankQueryPath, [&context](const WebRequest& request, WebResponse& response) {
        const ReceivedRequest asked = DescribeRequest(request);
        const auto type = RankType(asked.Parameter("type"));
        if (!type) return Refuse(response, 400, "type is not 1, 2, 3 or 5");
        // Both id and score arrive ciphered and are deciphered with the report key before being
        // checked as decimals.
        const auto macid = DecipherValue(asked.Parameter("id"), context.reportKey);
        if (!macid || !IsDecimal(*macid, 20)) return Refuse(response, 400, "bad id");
        const auto scoreText = DecipherValue(asked.Parameter("score"), context.reportKey);
        if (!scoreText || !IsDecimal(*scoreText, 9)) return Refuse(response, 400, "bad score");
        std::int64_t score = 0;
        std::from_chars(scoreText->data(), scoreText->data() + scoreText->size(), score);
        // The 9-digit check has already held, so from_chars fills the value. A zero score is
        // refused like a malformed one.
        if (score == 0) return Refuse(response, 400, "bad score");
        const auto counts = CountAround(context.store, *type, score, *macid);
        if (!counts) return Refuse(response, 500, "no ranking");
        // The reply is the rank text ciphered with the report key, then Base64-encoded.
        const auto cipher = ReportEncrypt(RankText(*type, score, *counts), context.reportKey);
        if (!cipher) return Refuse(response, 500, "no cipher");
        response.SetContent(Base64Encode(*cipher), "text/plain");
    });

    routes.Get(kRankingPagePath, [&context](const WebRequest& request, WebResponse& response) {
        const ReceivedRequest asked = DescribeRequest(request);
        const std::string typeText = asked.Parameter("type");
        // A missing type shows the overall ranking, type 3. A type given but not valid is refused.
        const auto type = typeText.empty() ? std::optional<int>(3) : RankType(typeText);
        if (!type) return Refuse(response, 400, "type is not 1, 2, 3 or 5");
        // A page asked without a readable id is the ranking without "your" place.
        const std::string id = asked.Parameter("id");
        const auto macid = DecipherValue(id, context.reportKey);
        // An unreadable id still serves the page, with an empty macid and an empty id so no links
        // carry it.
        const bool known = macid && IsDecimal(*macid, 20);
        // The picture's address is absolute, for use on other sites.
        const std::string origin =
            (request.secure ? "https://" : "http://") + request.Header("Host").value_or("127.0.0.1");
        response.SetContent(
            RankingPageHtml(context.store, *type, known ? *macid : std::string(), known ? id : "", origin),
            "text/html; charset=utf-8");
    });

    routes.Get(kConfigurationPicturePath, [&context](const WebRequest& request, WebResponse& response) {
        const auto macid = DecipherValue(DescribeRequest(request).Parameter("id"), context.reportKey);
        if (!macid || !IsDecimal(*macid, 20)) return Refuse(response, 400, "no readable id");
        // The picture always uses the machine's latest type-5 report, whatever type the page
        // showed.
        const auto latest = context.store.LatestScore(5, *macid);
        if (!latest) return Refuse(response, 404, "no configuration report of this machine");
        response.SetContent(ConfigurationPictureSvg(*latest), "image/svg+xml");
    });
}

}  // namespace tessel::webservice
