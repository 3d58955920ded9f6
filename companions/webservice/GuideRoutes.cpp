/*
 * Registers a GET route for each compiled-in guide file that is reachable. Each page path in
 * kPagePaths is bound to the file it shows, but only if that file is compiled in. Every file that
 * does not end in ".html" is served under "/online/" plus its name, so HTML pages are reachable
 * only through their page paths. Each reply's Content-Type comes from the file name's ending.
 */
#include "webservice/GuideRoutes.h"

#include <string>

namespace tessel::webservice {

extern const GuideFile kGuideFiles[];
extern const std::size_t kGuideFileCount;

namespace {

// The program's page paths and the files they show; the phone channel's notebook page is the
// notebook page itself.
struct PagePath {
    const char* path;
    const char* file;
};
constexpr PagePath kPagePaths[] = {
    {"/online/desk.php", "desk.html"},
    {"/online/notebook.php", "notebook.html"},
    {"/online/zur_mobile.html", "zur_mobile.html"},
    {"/online/zur_note.html", "notebook.html"},
};

// A linear search by exact name. It returns null when the named page is not compiled in, and that
// page path is then not registered.
const GuideFile* FindFile(std::string_view name) {
    for (const auto& file : GuideFiles()) {
        if (name == file.name) return &file;
    }
    return nullptr;
}

void Serve(RouteTable& routes, const std::string& path, const GuideFile& file) {
    // The lambda keeps a reference to the file, which lives in the statically stored kGuideFiles
    // array, so it outlives the route.
    routes.Get(path, [&file](const WebRequest&, WebResponse& response) {
        response.SetContent(file.text, std::string(GuideContentType(file.name)));
    });
}

}  // namespace

std::span<const GuideFile> GuideFiles() {
    return {kGuideFiles, kGuideFileCount};
}

std::string_view GuideContentType(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    if (name.ends_with(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

void RegisterGuideRoutes(RouteTable& routes, RouteContext&) {
    for (const auto& page : kPagePaths) {
        if (const GuideFile* file = FindFile(page.file)) Serve(routes, page.path, *file);
    }
    for (const auto& file : GuideFiles()) {
        // For example, "img/desk-office.svg" is served at "/online/img/desk-office.svg".
        if (!std::string_view(file.name).ends_with(".html")) Serve(routes, std::string("/online/") + file.name, file);
    }
}

}  // namespace tessel::webservice
