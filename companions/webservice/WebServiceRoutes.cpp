/*
 * Collects each feature's registrations into one table of method-and-path routes and answers a
 * request from it. It also holds the helpers the server and routes share: case-blind header
 * lookup, setting a response's content type, copying a request into the store's form and
 * percent-decoding a target's path. Answer only reads the table, so it can be called from any
 * handler thread once registration is done.
 */
#include "webservice/WebServiceRoutes.h"

#include <algorithm>
#include <cctype>

#include "net/FormEncoding.h"
#include "webservice/DriverRoutes.h"
#include "webservice/FileHostRoutes.h"
#include "webservice/GuideRoutes.h"
#include "webservice/RankRoutes.h"
#include "webservice/ShareRoutes.h"
#include "webservice/StatisticsRoutes.h"
#include "webservice/UpdateRoutes.h"

namespace tessel::webservice {
namespace {

// clang-format off
const RouteTableEntry kRouteTable[] = {
    {"statistics", RegisterStatisticsRoutes},
    {"file host", RegisterFileHostRoutes},
    {"share", RegisterShareRoutes},
    {"update", RegisterUpdateRoutes},
    {"drivers", RegisterDriverRoutes},
    {"ranking", RegisterRankRoutes},
    {"buying guide", RegisterGuideRoutes},
};
// clang-format on

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    // The four-iterator std::equal is false when the lengths differ, and the cast to unsigned char
    // keeps std::tolower defined for bytes above 127.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Gives 0 to 15 for a hexadecimal digit in either case and -1 for any other character, so one call
// checks the digit and gives its value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> WebRequest::Header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        if (SameNameIgnoringCase(field, name)) return value;
    }
    return std::nullopt;
}

void WebResponse::SetContent(std::string content, const std::string& contentType) {
    body = std::move(content);
    // An existing Content-Type in any case is overwritten in place, keeping its position and
    // spelling, so the field is never sent twice.
    for (auto& [field, value] : headers) {
        if (SameNameIgnoringCase(field, "Content-Type")) {
            value = contentType;
            return;
        }
    }
    headers.emplace_back("Content-Type", contentType);
}

void RouteTable::Add(std::string method, std::string path, RouteHandler handler) {
    m_routes.push_back(Route{std::move(method), std::move(path), std::move(handler)});
}

// Routes are tried in the order they were added, and the first with the exact path and the
// request's method wins. For HEAD a GET route also matches, so on one path whichever of a GET or
// HEAD route came first answers.
WebResponse RouteTable::Answer(const WebRequest& request) const {
    const bool head = request.method == "HEAD";
    for (const auto& route : m_routes) {
        if (route.path != request.path) continue;
        if (route.method != request.method && !(head && route.method == "GET")) continue;
        WebResponse response;
        route.handler(request, response);
        return response;
    }
    WebResponse notFound;
    notFound.status = 404;
    return notFound;
}

// Features register in kRouteTable's order, so on a duplicate method and path the earlier
// feature's route answers.
void RegisterRoutes(RouteTable& routes, RouteContext& context) {
    for (const auto& entry : kRouteTable) entry.registration(routes, context);
}

ReceivedRequest DescribeRequest(const WebRequest& request) {
    ReceivedRequest received;
    received.method = request.method;
    received.path = request.path;
    received.query = request.query;
    received.body = request.body;
    received.parameters = ParseFormQuery(received.query);
    return received;
}

// Example: "/a%41b?x=1" gives "/aAb"; "%4G", or a "%" without two characters after it, is copied
// as it stands.
std::string DecodeTargetPath(std::string_view target) {
    const std::string_view path = target.substr(0, target.find('?'));
    std::string decoded;
    decoded.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && HexValue(path[i + 1]) >= 0 && HexValue(path[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    return decoded;
}

}  // namespace tessel::webservice
