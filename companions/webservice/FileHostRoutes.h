#pragma once
// The product's file host: the tips data file "/Log.dat" (the file of that name in the files
// folder, served only when its envelope is whole) and the promotion's offer file "/quillon_3.cab",
// whose IsValid attribute says whether the dust-cleaning offer runs.
#include "webservice/WebServiceRoutes.h"

namespace tessel::webservice {

/// The offer file's text: one tag with the offer's validity.
std::string PromotionOfferText(bool valid);

void RegisterFileHostRoutes(RouteTable& routes, RouteContext& context);

}  // namespace tessel::webservice
