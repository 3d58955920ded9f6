/*
 * Registers a picture upload and a page that serves an uploaded picture again, both working on the
 * context's store. The upload keeps the picture part's bytes as the recorded request's body and
 * answers an address carrying the record's id. The picture page looks for that id among the
 * requests recorded for the upload path and sends the stored body back.
 */
#include "webservice/ShareRoutes.h"

#include "webservice/MultipartForm.h"

namespace tessel::webservice {
namespace {

constexpr const char* kUploadPath = "/picpath/ajax2.php";

bool LooksLikePicture(const std::string& bytes) {
    // Only the opening bytes of the JPEG and PNG signatures are compared; the rest of the data is
    // not examined.
    return bytes.starts_with("\xFF\xD8\xFF") || bytes.starts_with("\x89PNG\r\n\x1A\n");
}

}  // namespace

void RegisterShareRoutes(RouteTable& routes, RouteContext& context) {
    routes.Add("POST", kUploadPath, [&context](const WebRequest& request, WebResponse& response) {
        const auto boundary = MultipartBoundary(request.Header("Content-Type").value_or(""));
        const auto parts = boundary ? ParseMultipartForm(request.body, *boundary) : std::nullopt;
        const FormPart* picture = nullptr;
        if (parts) {
            for (const auto& part : *parts) {
                // Each matching part replaces the one found before it, so when several picture
                // parts are named file, the last one is kept.
                if (part.name == "file" && LooksLikePicture(part.bytes)) picture = &part;
            }
        }
        if (picture == nullptr) {
            response.status = 400;
            response.SetContent("no picture", "text/plain");
            return;
        }
        // The picture itself is kept as the request's body, so it can be shown again.
        ReceivedRequest received = DescribeRequest(request);
        received.body = picture->bytes;
        const std::int64_t id = context.store.Record(received);
        // An id of 0 is taken to mean the request was not recorded.
        if (id == 0) {
            response.status = 500;
            response.SetContent("not recorded", "text/plain");
            return;
        }
        const std::string host = request.Header("Host").value_or("127.0.0.1");
        response.SetContent("http://" + host + "/picpath/pic.php?id=" + std::to_string(id), "text/plain");
    });
    routes.Get("/picpath/pic.php", [&context](const WebRequest& request, WebResponse& response) {
        const ReceivedRequest asked = DescribeRequest(request);
        const std::string id = asked.Parameter("id");
        for (const auto& upload : context.store.RequestsFor(kUploadPath)) {
            // Ids are compared as decimal text, so "007" or "7 " finds nothing; only requests
            // recorded for the upload path are searched.
            if (std::to_string(upload.id) != id) continue;
            response.SetContent(upload.body, upload.body.starts_with("\x89PNG") ? "image/png" : "image/jpeg");
            return;
        }
        response.status = 404;
        response.SetContent("no such picture", "text/plain");
    });
}

}  // namespace tessel::webservice
