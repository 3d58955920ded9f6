/*
 * Serves update files from the folder "updates" under the store's data folder, or under the files
 * folder when the store has none. The manifest is read anew on each request. Every other
 * plain-named regular file gets its own route, fixed at registration, and its bytes are read on
 * each request. Package answers go through AnswerWithRanges, which honours only an open-ended
 * "bytes=N-" range.
 */
#include "webservice/UpdateRoutes.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace tessel::webservice {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; nothing when it cannot be opened.
std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Plain file names only: the served folder is never left.
bool IsServedName(const std::string& name) {
    // A leading dot rules out ".", ".." and hidden files, and the allowed characters exclude any
    // path separator.
    if (name.empty() || name.front() == '.') return false;
    return std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

}  // namespace

fs::path UpdateFolderFor(const fs::path& databaseFile) {
    return databaseFile.parent_path() / "updates";
}

void AnswerWithRanges(const WebRequest& request, const std::string& content, WebResponse& response) {
    response.headers.emplace_back("Accept-Ranges", "bytes");
    const auto range = request.Header("Range");
    std::uint64_t start = 0;
    // Only "bytes=N-" is honoured; "bytes=0-99" or "bytes=-500" falls through to the whole content
    // with a 200, and an unparsable N (e.g. "bytes=-") counts as 0.
    if (range && range->rfind("bytes=", 0) == 0 && range->back() == '-') {
        const std::string_view text(range->data() + 6, range->size() - 7);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), start);
        if (error != std::errc() || end != text.data() + text.size()) start = 0;
        // N at or past the end gives 416 with no body; empty content with any range ends here too,
        // since 0 >= 0.
        if (start >= content.size()) {
            response.status = 416;
            response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(content.size()));
            return;
        }
        // "bytes=100-" on 1000 bytes gives 206, "bytes 100-999/1000" and the last 900 bytes;
        // "bytes=0-" stays a plain 200.
        if (start > 0) {
            response.status = 206;
            response.headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                               std::to_string(content.size() - 1) + "/" +
                                                               std::to_string(content.size()));
        }
    }
    response.SetContent(content.substr(start), "application/octet-stream");
}

void RegisterUpdateRoutes(RouteTable& routes, RouteContext& context) {
    // Beside the SQLite file; a database server has no folder, and the files folder stands in.
    const fs::path base = context.store.DataFolder().empty() ? context.filesFolder : context.store.DataFolder();
    // With neither folder, no update route is added, the manifest included.
    if (base.empty()) return;
    const fs::path folder = base / "updates";
    routes.Get("/update/manifest", [folder](const WebRequest&, WebResponse& response) {
        const auto manifest = ReadFile(folder / "manifest");
        if (!manifest) {
            response.status = 404;
            return;
        }
        response.SetContent(*manifest, "text/plain; charset=utf-8");
    });
    std::error_code error;
    // The error_code overload means a missing folder just adds no package routes instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const auto name = entry.path().filename().string();
        if (!entry.is_regular_file(error) || name == "manifest" || !IsServedName(name)) continue;
        routes.Get("/update/" + name, [path = entry.path()](const WebRequest& request, WebResponse& response) {
            const auto content = ReadFile(path);
            if (!content) {
                response.status = 404;
                return;
            }
            AnswerWithRanges(request, *content, response);
        });
    }
}

}  // namespace tessel::webservice
