/*
 * Splits a multipart/form-data body into its parts. MultipartBoundary takes the boundary from the
 * Content-Type value. ParseMultipartForm then walks the body from the first delimiter, reading
 * each part's header lines up to the blank line and its bytes up to the next CRLF-prefixed
 * delimiter. Header parameters such as name and filename come from Parameter, which matches keys
 * ignoring letter case and strips surrounding quotes. Any departure from that layout returns
 * nothing rather than a partial list.
 */
#include "webservice/MultipartForm.h"

#include <algorithm>
#include <cctype>

namespace tessel::webservice {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of `key` in a header's parameters ("form-data; name="file"; filename="a.jpg"").
std::string Parameter(std::string_view header, std::string_view key) {
    std::size_t at = 0;
    while (at < header.size()) {
        const std::size_t end = header.find(';', at);
        std::string_view item =
            Trim(header.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? header.size() : end + 1;
        const std::size_t equals = item.find('=');
        // The whole key is compared, so asking for "name" does not match the "filename" item.
        if (equals == std::string_view::npos || Lower(Trim(item.substr(0, equals))) != key) continue;
        std::string_view value = Trim(item.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return {};
}

}  // namespace

std::optional<std::string> MultipartBoundary(std::string_view contentType) {
    const std::size_t semicolon = contentType.find(';');
    // A bare "multipart/form-data" with no parameters is refused, because it cannot carry a
    // boundary.
    if (Lower(Trim(contentType.substr(0, semicolon))) != "multipart/form-data" || semicolon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string boundary = Parameter(contentType.substr(semicolon + 1), "boundary");
    // An empty boundary, or one longer than 200 characters, is refused.
    if (boundary.empty() || boundary.size() > 200) return std::nullopt;
    return boundary;
}

std::optional<std::vector<FormPart>> ParseMultipartForm(std::string_view body, std::string_view boundary) {
    if (boundary.empty()) return std::nullopt;
    const std::string delimiter = "--" + std::string(boundary);
    const std::string between = "\r\n" + delimiter;
    if (!body.starts_with(delimiter)) return std::nullopt;
    std::size_t at = delimiter.size();
    std::vector<FormPart> parts;
    for (;;) {
        // After each delimiter, "--" marks the closing boundary and ends the parse, ignoring
        // anything after it. Otherwise a CRLF must follow and begin the next part.
        if (body.substr(at).starts_with("--")) return parts;  // the closing boundary
        if (!body.substr(at).starts_with("\r\n")) return std::nullopt;
        at += 2;
        const std::size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string_view::npos) return std::nullopt;
        FormPart part;
        std::string_view head = body.substr(at, headEnd - at);
        // Headers other than Content-Disposition and Content-Type are ignored. A line without a
        // colon refuses the whole body. A part with no Content-Disposition keeps an empty name.
        while (!head.empty()) {
            const std::size_t lineEnd = head.find("\r\n");
            const std::string_view line = head.substr(0, lineEnd);
            head = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) return std::nullopt;
            const std::string field = Lower(Trim(line.substr(0, colon)));
            const std::string_view value = Trim(line.substr(colon + 1));
            if (field == "content-disposition") {
                part.name = Parameter(value, "name");
                part.fileName = Parameter(value, "filename");
            } else if (field == "content-type") {
                part.contentType = std::string(value);
            }
        }
        const std::size_t dataStart = headEnd + 4;
        // The part's data ends at the CRLF before the next delimiter, so that CRLF is not part of
        // the bytes. `at` then points just past the delimiter, where the loop checks for "--" or
        // CRLF.
        const std::size_t dataEnd = body.find(between, dataStart);
        if (dataEnd == std::string_view::npos) return std::nullopt;
        part.bytes = std::string(body.substr(dataStart, dataEnd - dataStart));
        parts.push_back(std::move(part));
        at = dataEnd + between.size();
    }
}

}  // namespace tessel::webservice
