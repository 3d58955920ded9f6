// The buying guide's pages and pictures, answered through the route table.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "support/TestSupport.h"
#include "webservice/GuideRoutes.h"

namespace tessel::webservice {
namespace {

class GuideRoutesTest : public testing::Test {
protected:
    // The route context gets the store, an empty report key and an empty folder.
    GuideRoutesTest() : store(WebServiceStore::Open(dir.Path() / "store.db")), context{*store, "", {}} {
        RegisterGuideRoutes(routes, context);
    }

    WebResponse Get(const std::string& path) const {
        WebRequest request;
        request.method = "GET";
        request.path = path;
        request.target = path;
        return routes.Answer(request);
    }
    // The first header's value is taken as the content type, so these checks rely on the route
    // putting Content-Type first.
    static std::string ContentType(const WebResponse& response) {
        return response.headers.empty() ? "" : response.headers.front().second;
    }

    test::TempDir dir;
    std::unique_ptr<WebServiceStore> store;
    RouteContext context;
    RouteTable routes;
};

TEST_F(GuideRoutesTest, PagesAreServedWithTheirPicturesAndStyle) {
    std::set<std::string> pictures;
    for (const char* path :
         {"/online/desk.php", "/online/notebook.php", "/online/zur_mobile.html", "/online/zur_note.html"}) {
        const auto page = Get(path);
        ASSERT_EQ(page.status, 200) << path;
        EXPECT_EQ(ContentType(page), "text/html; charset=utf-8") << path;
        EXPECT_NE(page.body.find("<meta charset=\"utf-8\">"), std::string::npos) << path;
        EXPECT_NE(page.body.find("元"), std::string::npos) << path;                 // prices
        EXPECT_NE(page.body.find("target=\"_blank\""), std::string::npos) << path;  // opens the browser
        // Every img src on each page is collected. Each page must show at least three products,
        // and the four pages together at least nine distinct pictures.
        const std::regex image("<img src=\"([^\"]+)\"");
        int products = 0;
        for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), image); it != std::sregex_iterator();
             ++it) {
            pictures.insert((*it)[1]);
            ++products;
        }
        EXPECT_GE(products, 3) << path;
    }
    EXPECT_GE(pictures.size(), 9u);  // a picture of its own per product
    // Each collected picture must be served as SVG.
    for (const auto& picture : pictures) {
        const auto answer = Get(picture);
        ASSERT_EQ(answer.status, 200) << picture;
        EXPECT_EQ(ContentType(answer), "image/svg+xml") << picture;
        EXPECT_TRUE(answer.body.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << picture;
    }
    const auto style = Get("/online/guide.css");
    EXPECT_EQ(style.status, 200);
    EXPECT_EQ(ContentType(style), "text/css; charset=utf-8");
    EXPECT_EQ(Get("/online/img/none.svg").status, 404);
    // The same page under ".html" instead of ".php" is not found.
    EXPECT_EQ(Get("/online/desk.html").status, 404);  // pages only at the program's paths
}

TEST_F(GuideRoutesTest, CompiledInFilesAreTheFilesOfTheTree) {
    // The files of the source tree's pages folder are counted, and the compiled-in list must match
    // both their count and their exact text.
    const auto folder = std::filesystem::path(TESSEL_SOURCE_DIR) / "companions" / "webservice" / "pages";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) ++files;
    }
    EXPECT_EQ(GuideFiles().size(), files);
    for (const auto& file : GuideFiles()) {
        EXPECT_EQ(file.text, test::ReadFile(folder / file.name)) << file.name;  // semicolons, quotes and all
        // HTML files are not fetched by their file name here, because pages are answered only at
        // the paths checked in the previous test. Every other file must be served verbatim under
        // "/online/".
        if (!std::string_view(file.name).ends_with(".html")) {
            EXPECT_EQ(Get(std::string("/online/") + file.name).body, file.text) << file.name;
        }
    }
}

}  // namespace
}  // namespace tessel::webservice
