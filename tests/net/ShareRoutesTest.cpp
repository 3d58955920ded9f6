// The forum's picture upload in-process: the multipart form the program's upload task sends is
// taken apart, the picture kept and shown again at the answered address; other bodies are refused.
#include <gtest/gtest.h>

#include "net/TCommManager.h"
#include "support/TestSupport.h"
#include "webservice/MultipartForm.h"
#include "webservice/ShareRoutes.h"

namespace tessel::webservice {
namespace {

// Sends a POST to the upload path with a fixed Host header; the test below expects the answered
// picture address to begin with that host.
WebResponse Post(const RouteTable& routes, const std::string& contentType, const std::string& body) {
    WebRequest request;
    request.method = "POST";
    request.target = request.path = "/picpath/ajax2.php";
    request.headers = {{"Host", "127.0.0.1:18090"}, {"Content-Type", contentType}};
    request.body = body;
    return routes.Answer(request);
}

TEST(ShareRoutes, KeepThePictureOfTheProgramsUpload) {
    test::TempDir dir;
    auto store = WebServiceStore::Open(dir / "store.db");
    ASSERT_TRUE(store);
    RouteContext context{*store, "", {}};
    RouteTable routes;
    RegisterShareRoutes(routes, context);

    // The bytes include "\r\n--", which looks like the start of a delimiter, so the form parser
    // must keep them as part content.
    const std::string picture("\xFF\xD8\xFF\xE0 a picture \r\n--", 20);
    // Boundary and body come from the program's own upload code, so the route is tested against
    // the form the program really sends.
    const std::string boundary = TCommManager::MultipartBoundary("121426093015123");
    const WebResponse answer = Post(routes, "multipart/form-data; boundary=" + boundary,
                                    TCommManager::MultipartBody(boundary, "Tessel_Weibo.jpg", picture));
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_TRUE(answer.body.starts_with("http://127.0.0.1:18090/picpath/pic.php?id=")) << answer.body;

    WebRequest show;
    show.method = "GET";
    // The path and query are cut from the answered address and given to Answer as separate fields,
    // as Post does for the path.
    show.target = answer.body.substr(answer.body.find("/picpath"));
    show.path = "/picpath/pic.php";
    show.query = show.target.substr(show.target.find('?') + 1);
    const WebResponse shown = routes.Answer(show);
    EXPECT_EQ(shown.status, 200);
    EXPECT_EQ(shown.body, picture);

    // Not a form, a form without a picture, a form cut short.
    const std::string text = TCommManager::MultipartBody(boundary, "a.txt", "plain text");
    const std::string whole = TCommManager::MultipartBody(boundary, "a.jpg", picture);
    // A correct multipart body under a non-multipart content type is refused with 400.
    EXPECT_EQ(Post(routes, "text/plain", whole).status, 400);
    // A form whose only file is "a.txt" holds no picture and is refused.
    EXPECT_EQ(Post(routes, "multipart/form-data; boundary=" + boundary, text).status, 400);
    // Cutting the last 8 bytes removes the end of the closing delimiter, leaving the form
    // unterminated.
    EXPECT_EQ(Post(routes, "multipart/form-data; boundary=" + boundary, whole.substr(0, whole.size() - 8)).status, 400);
}

TEST(MultipartForm, BoundariesAndParts) {
    EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=abc"), std::optional<std::string>("abc"));
    // Type, subtype and parameter name match regardless of case, no space is needed after the
    // semicolon, and the quotes around the boundary are removed while the inner space is kept.
    EXPECT_EQ(MultipartBoundary("Multipart/Form-Data;Boundary=\"a b\""), std::optional<std::string>("a b"));
    EXPECT_FALSE(MultipartBoundary("multipart/form-data").has_value());
    EXPECT_FALSE(MultipartBoundary("text/plain; boundary=abc").has_value());

    // Two parts: a plain field and a file whose content is "\r\n--"; only a CRLF followed by "--b"
    // ends a part, so those bytes stay in the file's content.
    const auto parts = ParseMultipartForm(
        "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n"
        "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"
        "\r\n--\r\n--b--\r\n",
        "b");
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].name, "x");
    EXPECT_EQ((*parts)[0].bytes, "1");
    EXPECT_EQ((*parts)[1].fileName, "p.jpg");
    EXPECT_EQ((*parts)[1].contentType, "image/jpeg");
    EXPECT_EQ((*parts)[1].bytes, "\r\n--");
    // A part head without the blank line that ends it is refused.
    EXPECT_FALSE(ParseMultipartForm("--b\r\nno head end", "b").has_value());
    // Text before the only delimiter, which is the closing one, with no part at all, is refused.
    EXPECT_FALSE(ParseMultipartForm("preamble--b--", "b").has_value());
}

}  // namespace
}  // namespace tessel::webservice
