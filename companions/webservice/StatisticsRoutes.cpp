#include "webservice/StatisticsRoutes.h"

#include "base/Log.h"

namespace tessel::webservice {

void RegisterStatisticsRoutes(RouteTable& routes, RouteContext& context) {
    for (const char* path : {"/url2", "/stat/", "/disk.php"}) {
        routes.Get(path, [&context](const WebRequest& request, WebResponse& response) {
            const ReceivedRequest received = DescribeRequest(request);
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
