#pragma once
// The program update paths: "/update/manifest" answers the signed manifest of the newest version,
// and "/update/<file>" the packages it names (with "Range: bytes=N-" honoured, so an interrupted
// download continues). Both are files of the folder "updates" beside the stand-in's database file
// (with PostgreSQL: in the files folder), as "scripts/make-update-package" writes them; packages
// are those present when the stand-in starts.
#include <filesystem>

#include "webservice/WebServiceRoutes.h"

namespace tessel::webservice {

void RegisterUpdateRoutes(RouteTable& routes, RouteContext& context);

/// The folder the update paths are served from, for a database file.
std::filesystem::path UpdateFolderFor(const std::filesystem::path& databaseFile);

/// The answer for `content` to a request that may ask for a range of it.
void AnswerWithRanges(const WebRequest& request, const std::string& content, WebResponse& response);

}  // namespace tessel::webservice
