/*
 * Serves two fixed paths. "/Log.dat" reads the whole file from the files folder on every request
 * and hands it out only when logdat::Decode accepts the bytes; otherwise it answers 404 with a
 * short text. "/quillon_3.cab" always answers with the offer text marked valid.
 */
#include "webservice/FileHostRoutes.h"

#include <fstream>
#include <iterator>

#include "LogDat.h"
#include "base/ByteOrder.h"

namespace tessel::webservice {

std::string PromotionOfferText(bool valid) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Quillon Version=\"3\" IsValid=\"") +
           (valid ? "1" : "0") + "\" Title=\"人工清灰只要19.9\" Path=\"/huodong/qinghui/\" />\r\n";
}

void RegisterFileHostRoutes(RouteTable& routes, RouteContext& context) {
    // The file is read afresh on each request, so a file replaced in the folder is served from the
    // next request on. An empty folder leaves the bytes empty, and those go through the same
    // decode check as a missing file.
    routes.Get("/Log.dat", [&context](const WebRequest&, WebResponse& response) {
        std::ifstream in(context.filesFolder / "Log.dat", std::ios::binary);
        std::string bytes;
        if (!context.filesFolder.empty() && in) {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // A damaged or missing file is not handed out as if it were the tips.
        if (!logdat::Decode(AsBytes(bytes))) {
            response.status = 404;
            response.SetContent("no tips", "text/plain");
            return;
        }
        response.SetContent(std::move(bytes), "application/octet-stream");
    });
    routes.Get("/quillon_3.cab", [](const WebRequest&, WebResponse& response) {
        response.SetContent(PromotionOfferText(true), "text/xml; charset=utf-8");
    });
}

}  // namespace tessel::webservice
