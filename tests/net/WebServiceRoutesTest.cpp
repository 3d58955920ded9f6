// The stand-in's route table on its own: which route answers which method and path, and how a
// request target's path is decoded before it is matched.
#include <gtest/gtest.h>

#include <string>

#include "webservice/WebServiceRoutes.h"

namespace tessel::webservice {
namespace {

TEST(WebServiceRoutes, TargetPathsArePercentDecodedAsPaths) {
    struct Case {
        const char* target;
        const char* path;
    };
    const Case cases[] = {
        {"/url2?a=1", "/url2"},     {"/url%32?b=%32", "/url2"},  // only the part before "?" is the path
        {"/a+b%20c", "/a+b c"},                                  // "+" is a plus sign in a path
        {"/bad%2", "/bad%2"},                                    // a "%" without two hexadecimal digits stays
        {"/bad%zz/x", "/bad%zz/x"}, {"/%E5%BC%A0", "/\xE5\xBC\xA0"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeTargetPath(c.target), c.path) << c.target;
}

TEST(WebServiceRoutes, AnswersTheExactMethodAndPath) {
    RouteTable routes;
    routes.Get("/disk.php", [](const WebRequest& request, WebResponse& response) {
        response.SetContent("disk " + request.method, "text/plain");
    });
    routes.Add("POST", "/upload", [](const WebRequest& request, WebResponse& response) {
        response.status = 201;
        response.SetContent(request.body, "application/octet-stream");
    });
    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* body;
    };
    const Case
        cases[] =
            {
                {"GET", "/disk.php", 200, "disk GET"},
                {"HEAD", "/disk.php", 200, "disk HEAD"},  // the server leaves out the body
                {"POST", "/disk.php", 404, ""},
                {"GET", "/diskXphp", 404, ""},  // a path is matched as it is, never as a pattern
                {"GET", "/disk.php/", 404, ""},
                {"POST", "/upload", 201, "payload"},
                {"GET", "/upload", 404, ""},
                {"PUT", "/upload", 404, ""},
            };
    for (const auto& c : cases) {
        WebRequest request;
        request.method = c.method;
        request.path = c.path;
        request.body = "payload";
        const WebResponse response = routes.Answer(request);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(response.body, c.body) << c.method << " " << c.path;
        EXPECT_EQ(response.headers.empty(), c.status == 404) << c.method << " " << c.path;
    }
}

TEST(WebServiceRoutes, RequestFieldsAreFoundInAnyCase) {
    WebRequest request;
    request.headers = {{"Content-Type", "text/plain"}, {"X-Twice", "first"}, {"x-twice", "second"}};
    EXPECT_EQ(request.Header("content-type"), "text/plain");
    EXPECT_EQ(request.Header("X-TWICE"), "first");
    EXPECT_EQ(request.Header("Content-Length"), std::nullopt);

    WebResponse response;
    response.SetContent("a", "text/plain");
    response.SetContent("b", "text/html");
    EXPECT_EQ(response.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "text/html"}}));
    EXPECT_EQ(response.body, "b");
}

}  // namespace
}  // namespace tessel::webservice
