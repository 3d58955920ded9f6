#pragma once
// The ranking service of the stand-in: "/score_all4.php" takes a machine's enciphered score
// report, "/service/Scnew_all4.php" answers where a score ranks among the trusted ones (enciphered
// rank text), and "/service/hotscore4.php" is the ranking page (top machines, the asking machine's
// place, and the reports kept out of the ranking with the reasons).
#include <cstdint>
#include <optional>
#include <string>

#include "webservice/WebServiceRoutes.h"

namespace tessel::webservice {

inline constexpr const char* kScoreReportPath = "/score_all4.php";
inline constexpr const char* kRankQueryPath = "/service/Scnew_all4.php";
inline constexpr const char* kRankingPagePath = "/service/hotscore4.php";
/// The configuration picture (SVG) of a machine's latest report of type 5: `id` as the page's.
inline constexpr const char* kConfigurationPicturePath = "/service/configpic.php";

/// The trusted latest scores of `type` above and below `score`, the machine's own not counted.
std::optional<ScoreCounts> CountAround(WebServiceStore& store, int type, std::int64_t score, const std::string& macid);

/// The ranking page of `type`. `macid` empty: no machine asked; `id` is the enciphered id the
/// page's own links carry on; `origin` ("http://host:port") makes the configuration picture's
/// address absolute.
std::string RankingPageHtml(WebServiceStore& store, int type, const std::string& macid, const std::string& id,
                            const std::string& origin = {});

void RegisterRankRoutes(RouteTable& routes, RouteContext& context);

}  // namespace tessel::webservice
