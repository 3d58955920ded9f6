#pragma once
// The forum's picture upload: "/picpath/ajax2.php" takes the share picture of a multipart form
// (the part named "file") and answers the picture's address; "/picpath/pic.php?id=N" shows it.
#include "webservice/WebServiceRoutes.h"

namespace tessel::webservice {

void RegisterShareRoutes(RouteTable& routes, RouteContext& context);

}  // namespace tessel::webservice
