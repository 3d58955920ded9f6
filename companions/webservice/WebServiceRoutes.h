#pragma once
// The route table of the web-service stand-in: one registration function per feature, each adding
// the paths it answers. A feature that brings new web paths adds its function to kRouteTable.
//
// Routes see the stand-in's own small request and response types, never the server library's: the
// server turns what arrived into a WebRequest (limits already enforced) and writes the WebResponse.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webservice/WebServiceStore.h"

namespace tessel::webservice {

/// One request as it arrived, within the server's size limits.
struct WebRequest {
    /// "GET", "POST", … as sent.
    std::string method;
    /// The request target as sent ("/stat/?a=1").
    std::string target;
    /// The target before "?", percent-decoded ("+" stays as it is).
    std::string path;
    /// The target after "?", as sent.
    std::string query;
    /// The header fields in their order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// It came over https.
    bool secure = false;

    /// The first field named `name` (any case); nothing when there is none.
    std::optional<std::string> Header(std::string_view name) const;
};

/// What a route answers; the server adds Content-Length and the connection's fields.
struct WebResponse {
    int status = 200;
    /// Further header fields ("Content-Type"), in the order they are sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    /// Sets the body and its Content-Type.
    void SetContent(std::string content, const std::string& contentType);
};

using RouteHandler = std::function<void(const WebRequest& request, WebResponse& response)>;

/// The routes of one server: a method and an exact path each. Handlers may run on any thread, one
/// request per call.
class RouteTable {
public:
    /// Answers `method` on `path`. A GET route answers HEAD too, with the same fields and no body.
    void Add(std::string method, std::string path, RouteHandler handler);
    void Get(std::string path, RouteHandler handler) { Add("GET", std::move(path), std::move(handler)); }

    /// The route's answer; 404 with no body when no route has the request's method and path.
    WebResponse Answer(const WebRequest& request) const;

private:
    struct Route {
        std::string method;
        std::string path;
        RouteHandler handler;
    };
    std::vector<Route> m_routes;
};

/// What the routes work with.
struct RouteContext {
    WebServiceStore& store;
    /// The key text of the report cipher the program's reports are enciphered with.
    std::string reportKey;
    /// Where the file host's files are ("Log.dat"); empty: the file host has none.
    std::filesystem::path filesFolder;
};

using RouteRegistration = void (*)(RouteTable& routes, RouteContext& context);

struct RouteTableEntry {
    const char* feature;
    RouteRegistration registration;
};

/// Adds every feature's routes to `routes`.
void RegisterRoutes(RouteTable& routes, RouteContext& context);

/// The request as the store keeps it: method, path, raw query, body and decoded parameters.
ReceivedRequest DescribeRequest(const WebRequest& request);

/// The path part of a request target, percent-decoded as paths are ("%41" is "A", "+" stays).
std::string DecodeTargetPath(std::string_view target);

}  // namespace tessel::webservice
