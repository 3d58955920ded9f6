#pragma once
// The statistics paths: the usage pings ("/url2"), the maker's statistics collector ("/stat/")
// and the enciphered disk-check summary ("/disk.php"). The program ignores the answers; the
// stand-in keeps every request so what was sent can be checked.
#include "webservice/WebServiceRoutes.h"

namespace tessel::webservice {

void RegisterStatisticsRoutes(RouteTable& routes, RouteContext& context);

}  // namespace tessel::webservice
