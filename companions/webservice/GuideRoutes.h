#pragma once
// The buying guide's pages ("热机" recommendations) the program shows in its "新机推荐" tab:
// "/online/desk.php" and "/online/notebook.php", and for the phone channel
// "/online/zur_mobile.html" and "/online/zur_note.html", with their style sheet and pictures
// under "/online/". The pages are files of the folder "pages" compiled into the stand-in.
#include <cstddef>
#include <span>
#include <string_view>

#include "webservice/WebServiceRoutes.h"

namespace tessel::webservice {

struct GuideFile {
    /// Relative to the folder "pages" ("img/desk-office.svg").
    const char* name;
    const char* text;
};

/// The compiled-in files.
std::span<const GuideFile> GuideFiles();

/// The Content-Type of a guide file by its name's ending.
std::string_view GuideContentType(std::string_view name);

void RegisterGuideRoutes(RouteTable& routes, RouteContext& context);

}  // namespace tessel::webservice
