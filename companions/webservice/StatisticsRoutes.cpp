#include "webservice/StatisticsRoutes.h"

#include "base/Log.h"

namespace tessel::webservice {

void RegisterStatisticsRoutes(httplib::Server& server, RouteContext& context) {
    for (const char* path : {"/url2", "/stat/", "/disk.php"}) {
        server.Get(path, [&context](const httplib::Request& request, httplib::Response& response) {
            const ReceivedRequest received = DescribeRequest(request);
            if (context.store.Record(received) == 0) {
                response.status = 500;
                response.set_content("not recorded", "text/plain");
                return;
            }
            TESSEL_TRACE("webservice", "statistics " << received.path << "?" << received.query);
            response.set_content("OK", "text/plain");
        });
    }
}

}  // namespace tessel::webservice
