// What a web server sends back: status lines, header lines, Content-Length and Content-Range
// values, Set-Cookie headers, Location targets, and the form data the web-service stand-in reads.
// Nothing may crash, and every accepted value must make sense: a range lies inside its file, a
// stored cookie belongs to the host that set it (or a parent domain of it) and never carries a line
// break into a request header, a decoded form round-trips through the encoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/FormEncoding.h"
#include "net/HttpHeaders.h"
#include "net/HttpUrl.h"
#include "net/TCookieRec.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // "host\nheader value": the host that answered, and one line of its reply.
    const auto newline = input.find('\n');
    const std::string_view host = newline == std::string_view::npos ? "www.example.com" : input.substr(0, newline);
    const std::string_view line = newline == std::string_view::npos ? input : input.substr(newline + 1);

    if (const auto status = tessel::ParseStatusLine(line)) Check(*status >= 100 && *status <= 999);
    if (const auto field = tessel::ParseHeaderLine(line)) {
        Check(!field->name.empty() && field->name.find(':') == std::string::npos);
    }
    if (const auto length = tessel::ParseContentLength(line)) Check(*length <= (std::uint64_t{1} << 53));
    if (const auto range = tessel::ParseContentRange(line)) {
        Check(range->first <= range->last);
        if (range->total) Check(range->last < *range->total);
    }

    std::vector<tessel::TCookieRec> jar;
    if (tessel::StoreSetCookie(jar, line, host)) {
        Check(jar.size() == 1);
        Check(tessel::CookieDomainMatches(host, jar[0].domain));
        const std::string header = tessel::CookieHeaderFor(jar, host);
        Check(header.find_first_of("\r\n") == std::string::npos);
        // The same header again replaces, never adds.
        Check(tessel::StoreSetCookie(jar, line, host) && jar.size() == 1);
    }

    if (const auto target = tessel::ResolveRedirect("http://www.example.com/dir/page", line)) {
        Check(tessel::ParseHttpUrl(*target).has_value());
    }
    if (const auto parts = tessel::ParseHttpUrl(line)) {
        Check(parts->scheme == "http" || parts->scheme == "https");
        Check(parts->port > 0 && parts->port < 65536 && !parts->host.empty());
    }

    for (const auto& [name, value] : tessel::ParseFormQuery(input)) {
        Check(tessel::UrlDecode(tessel::UrlEncode(name)) == name);
        Check(tessel::UrlDecode(tessel::UrlEncode(value)) == value);
    }
    return 0;
}
