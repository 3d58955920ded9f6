// The stand-in's update package answers: a download that resumes gets the rest of the file.
#include <gtest/gtest.h>

#include "webservice/UpdateRoutes.h"

namespace tessel::webservice {
namespace {

std::string Field(const WebResponse& response, const std::string& name) {
    for (const auto& [field, value] : response.headers) {
        if (field == name) return value;
    }
    return "(none)";
}

TEST(UpdateRoutes, PackagesAnswerRangesFromAnOffset) {
    const std::string content = "0123456789";
    struct Case {
        const char* range;  // null: no Range field
        int status;
        const char* body;
        const char* contentRange;
    };
    const Case cases[] = {
        {nullptr, 200, "0123456789", "(none)"},      {"bytes=0-", 200, "0123456789", "(none)"},
        {"bytes=4-", 206, "456789", "bytes 4-9/10"}, {"bytes=9-", 206, "9", "bytes 9-9/10"},
        {"bytes=10-", 416, "", "bytes */10"},        {"bytes=x-", 200, "0123456789", "(none)"},
        {"bytes=2-5", 200, "0123456789", "(none)"},  // only open ranges are asked for
    };
    for (const auto& c : cases) {
        WebRequest request;
        request.method = "GET";
        if (c.range != nullptr) request.headers.emplace_back("Range", c.range);
        WebResponse response;
        AnswerWithRanges(request, content, response);
        const std::string name = c.range == nullptr ? "no range" : c.range;
        EXPECT_EQ(response.status, c.status) << name;
        EXPECT_EQ(response.body, c.body) << name;
        EXPECT_EQ(Field(response, "Content-Range"), c.contentRange) << name;
    }
}

TEST(UpdateRoutes, TheFolderIsBesideTheDatabase) {
    EXPECT_EQ(UpdateFolderFor("/srv/web/store.db"), std::filesystem::path("/srv/web/updates"));
}

}  // namespace
}  // namespace tessel::webservice
