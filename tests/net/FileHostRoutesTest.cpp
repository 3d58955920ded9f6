// The file host's routes in-process: the tips data file is handed out only when its envelope is
// whole, and the offer file carries the attribute the promotion worker looks for.
#include <gtest/gtest.h>

#include <fstream>

#include "LogDat.h"
#include "support/TestSupport.h"
#include "webservice/FileHostRoutes.h"

namespace tessel::webservice {
namespace {

WebResponse Get(const RouteTable& routes, const std::string& path) {
    WebRequest request;
    request.method = "GET";
    request.target = path;
    request.path = path;
    return routes.Answer(request);
}

TEST(FileHostRoutes, ServeOnlyAWholeTipsFile) {
    test::TempDir dir;
    auto store = WebServiceStore::Open(dir / "store.db");
    ASSERT_TRUE(store);
    RouteContext context{*store, "", dir.Path()};
    RouteTable routes;
    RegisterFileHostRoutes(routes, context);

    EXPECT_EQ(Get(routes, "/Log.dat").status, 404);  // none yet
    const std::string whole = logdat::Encode("[Sensor]\r\na=b\r\n");
    std::ofstream(dir / "Log.dat", std::ios::binary) << whole.substr(0, whole.size() - 2);
    EXPECT_EQ(Get(routes, "/Log.dat").status, 404);  // cut short
    std::ofstream(dir / "Log.dat", std::ios::binary | std::ios::trunc) << whole;
    const WebResponse answer = Get(routes, "/Log.dat");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, whole);

    const WebResponse offer = Get(routes, "/quillon_3.cab");
    EXPECT_EQ(offer.status, 200);
    EXPECT_NE(offer.body.find("IsValid=\"1\""), std::string::npos) << offer.body;
    EXPECT_NE(PromotionOfferText(false).find("IsValid=\"0\""), std::string::npos);
}

}  // namespace
}  // namespace tessel::webservice
