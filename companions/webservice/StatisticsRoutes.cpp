#include "webservice/StatisticsRoutes.h"

#include "base/Base64.h"
#include "base/Log.h"
#include "base/ReportCipher.h"

namespace tessel::webservice {
namespace {

// The disk report's plain text: the parameter "p" deciphered, its zero padding cut off. Nothing
// when it is not a report of this key.
std::optional<std::string> DiskReportText(const ReceivedRequest& received, const std::string& key) {
    const auto cipher = Base64Decode(received.Parameter("p"));
    if (!cipher) return std::nullopt;
    auto plain = ReportDecrypt(*cipher, key);
    if (!plain) return std::nullopt;
    plain->erase(plain->find_last_not_of('\0') + 1);
    if (!plain->starts_with("pid=")) return std::nullopt;
    return plain;
}

}  // namespace

void RegisterStatisticsRoutes(RouteTable& routes, RouteContext& context) {
    for (const char* path : {"/url2", "/stat/", "/disk.php"}) {
        const bool diskReport = std::string_view(path) == "/disk.php";
        routes.Get(path, [&context, diskReport](const WebRequest& request, WebResponse& response) {
            ReceivedRequest received = DescribeRequest(request);
            if (diskReport) {
                // Kept deciphered, as the body, so what the program counted can be read back.
                const auto text = DiskReportText(received, context.reportKey);
                if (!text) {
                    response.status = 400;
                    response.SetContent("not a disk report", "text/plain");
                    return;
                }
                received.body = *text;
            }
            if (context.store.Record(received) == 0) {
                response.status = 500;
                response.SetContent("not recorded", "text/plain");
                return;
            }
            TESSEL_TRACE("webservice", "statistics " << received.path << "?" << received.query);
            response.SetContent("OK", "text/plain");
        });
    }
}

}  // namespace tessel::webservice
