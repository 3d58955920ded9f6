/*
 * Parses and resolves URLs for the HTTP layer through libcurl's URL API. Each libcurl-based
 * function builds a fresh CURLU handle owned by a unique_ptr, sets a URL on it and reads parts
 * back through Part, which copies and frees libcurl's strings. ParseHttpUrl acts as the gate for
 * http and https, and ResolveRedirect reuses it to reject redirect targets of any other scheme.
 * DownloadReferer works on the text alone, without libcurl.
 */
#include "net/HttpUrl.h"

#include <curl/curl.h>

#include <memory>

#include "net/HttpHeaders.h"

namespace tessel {
namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// Copies one part into a std::string and frees libcurl's copy; nothing when the part is absent or
// the call fails.
std::optional<std::string> Part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(handle, part, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
    std::unique_ptr<char, CurlTextDeleter> owned(raw);
    return std::string(raw);
}

bool IsHttpScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

}  // namespace

std::optional<HttpUrlParts> ParseHttpUrl(std::string_view url) {
    UrlHandle handle(curl_url());
    if (!handle) return std::nullopt;
    const std::string text(url);
    // Only absolute URLs with a scheme of their own; no guessing of a missing scheme.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    HttpUrlParts parts;
    auto scheme = Part(handle.get(), CURLUPART_SCHEME);
    auto host = Part(handle.get(), CURLUPART_HOST);
    // CURLU_DEFAULT_PORT makes an unwritten port come back as the scheme's default, so a URL
    // without a port still yields 80 for http or 443 for https.
    auto port = Part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    parts.scheme = AsciiLower(*scheme);
    if (!IsHttpScheme(parts.scheme)) return std::nullopt;
    parts.host = AsciiLower(*host);
    // libcurl returns an IPv6 host with its brackets, for example "[::1]"; they are stripped to
    // "::1".
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']') {
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    }
    if (parts.host.empty()) return std::nullopt;
    // The port text comes from libcurl, which only accepts numeric ports, so stoi reads a plain
    // number here.
    parts.port = std::stoi(*port);
    parts.path = Part(handle.get(), CURLUPART_PATH).value_or("/");
    if (parts.path.empty()) parts.path = "/";
    parts.query = Part(handle.get(), CURLUPART_QUERY).value_or("");
    return parts;
}

std::optional<std::string> ResolveRedirect(std::string_view base, std::string_view location) {
    UrlHandle handle(curl_url());
    if (!handle) return std::nullopt;
    const std::string baseText(base);
    const std::string locationText(TrimBlanks(location));
    if (locationText.empty()) return std::nullopt;
    if (curl_url_set(handle.get(), CURLUPART_URL, baseText.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // Setting a relative URL on a handle that holds an absolute one resolves it.
    if (curl_url_set(handle.get(), CURLUPART_URL, locationText.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
        return std::nullopt;
    }
    auto resolved = Part(handle.get(), CURLUPART_URL);
    // Resolving can yield another scheme such as ftp; ParseHttpUrl rejects it, so only http and
    // https targets come back.
    if (!resolved || !ParseHttpUrl(*resolved)) return std::nullopt;
    // A fragment is never sent.
    const auto hash = resolved->find('#');
    if (hash != std::string::npos) resolved->resize(hash);
    return resolved;
}

std::string DownloadReferer(std::string_view url) {
    url = url.substr(0, url.find('?'));
    const auto slash = url.find_last_of("/\\");
    if (slash == std::string_view::npos) return std::string(url) + "/index.htm";
    return std::string(url.substr(0, slash + 1)) + "index.htm";
}

}  // namespace tessel
