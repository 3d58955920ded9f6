#include "webservice/WebServiceRoutes.h"

#include <iterator>

#include "net/FormEncoding.h"
#include "webservice/StatisticsRoutes.h"

namespace tessel::webservice {
namespace {

const RouteTableEntry kRouteTable[] = {
    {"statistics", RegisterStatisticsRoutes},
};

}  // namespace

void RegisterRoutes(httplib::Server& server, RouteContext& context) {
    for (const auto& entry : kRouteTable) entry.registration(server, context);
}

ReceivedRequest DescribeRequest(const httplib::Request& request) {
    ReceivedRequest received;
    received.method = request.method;
    received.path = request.path;
    const auto question = request.target.find('?');
    if (question != std::string::npos) received.query = request.target.substr(question + 1);
    received.body = request.body;
    received.parameters = ParseFormQuery(received.query);
    return received;
}

}  // namespace tessel::webservice
