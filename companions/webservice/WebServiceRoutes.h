#pragma once
// The route table of the web-service stand-in: one registration function per feature, each adding
// the paths it answers. A feature that brings new web paths adds its function to kRouteTable.
#include <httplib.h>

#include <string>

#include "webservice/WebServiceStore.h"

namespace tessel::webservice {

/// What the routes work with.
struct RouteContext {
    WebServiceStore& store;
};

using RouteRegistration = void (*)(httplib::Server& server, RouteContext& context);

struct RouteTableEntry {
    const char* feature;
    RouteRegistration registration;
};

/// Adds every feature's routes to `server`.
void RegisterRoutes(httplib::Server& server, RouteContext& context);

/// The request as the store keeps it: method, path, raw query, body and decoded parameters.
ReceivedRequest DescribeRequest(const httplib::Request& request);

}  // namespace tessel::webservice
