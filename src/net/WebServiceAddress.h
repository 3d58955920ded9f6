#pragma once
// Where the program's web services are. Every server base address is a setting whose default is
// the local web-service stand-in ("tessel-webservice", started with the program).
#include <string>
#include <string_view>

namespace tessel {

inline constexpr int kDefaultWebServicePort = 18090;
inline constexpr std::string_view kDefaultWebServiceBase = "http://127.0.0.1:18090";
/// The stand-in's https port (the driver service is reached over https).
inline constexpr int kDefaultWebServiceTlsPort = 18443;

/// The URL of `pathAndQuery` ("/url2?pid=...") on the server at `base` ("http://host:port", with
/// or without a trailing "/").
inline std::string WebServiceUrl(std::string_view base, std::string_view pathAndQuery) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string url(base);
    if (pathAndQuery.empty() || pathAndQuery.front() != '/') url += '/';
    url += pathAndQuery;
    return url;
}

}  // namespace tessel
