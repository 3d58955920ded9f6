/*
 * Turns either the program's proxy setting or the environment's proxy variables into an
 * HttpProxyChoice; an empty url means connecting directly. ProxyFromSetting builds the url from
 * the server and port and keeps the credentials apart. ProxyFromEnvironment first asks
 * BypassesProxy about the target host and no_proxy, then reads the variable for the scheme,
 * falling back to all_proxy.
 */
#include "net/HttpProxy.h"

#include <optional>

#include "net/HttpHeaders.h"
#include "net/TCookieRec.h"

namespace tessel {
namespace {

// Names are tried in order. A variable that is set but blank counts as unset, so "http_proxy= "
// falls through to the next name.
std::optional<std::string> FirstSet(const platform::EnvironmentLookup& environment,
                                    std::initializer_list<const char*> names) {
    for (const char* name : names) {
        auto value = environment(name);
        if (value && !TrimBlanks(*value).empty()) return std::string(TrimBlanks(*value));
    }
    return std::nullopt;
}

bool IsLoopback(std::string_view host) {
    return host == "localhost" || host == "::1" || host.substr(0, 4) == "127." || host.ends_with(".localhost");
}

}  // namespace

HttpProxyChoice ProxyFromSetting(const TProxySetting& setting) {
    HttpProxyChoice choice;
    const auto server = TrimBlanks(setting.server);
    if (!setting.useProxy || server.empty() || setting.port < 1 || setting.port > 65535) return choice;
    const bool ipv6 = server.find(':') != std::string_view::npos && server.front() != '[';
    choice.url =
        "http://" + (ipv6 ? "[" + std::string(server) + "]" : std::string(server)) + ":" + std::to_string(setting.port);
    choice.username = setting.username;
    choice.password = setting.password;
    return choice;
}

bool BypassesProxy(std::string_view host, std::string_view noProxyList) {
    const std::string lowerHost = AsciiLower(host);
    // "<local>": intranet names without a dot, and this machine itself.
    if (lowerHost.find('.') == std::string::npos && lowerHost.find(':') == std::string::npos) return true;
    if (IsLoopback(lowerHost)) return true;
    while (!noProxyList.empty()) {
        const auto comma = noProxyList.find(',');
        std::string_view entry = TrimBlanks(noProxyList.substr(0, comma));
        noProxyList = comma == std::string_view::npos ? std::string_view() : noProxyList.substr(comma + 1);
        if (entry == "*") return true;
        // A leading dot is dropped, so ".test" and "test" are the same entry for
        // CookieDomainMatches.
        if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
        if (!entry.empty() && CookieDomainMatches(lowerHost, entry)) return true;
    }
    return false;
}

HttpProxyChoice ProxyFromEnvironment(const HttpUrlParts& target, const platform::EnvironmentLookup& environment) {
    HttpProxyChoice choice;
    const auto noProxy = FirstSet(environment, {"no_proxy", "NO_PROXY"}).value_or("");
    if (BypassesProxy(target.host, noProxy)) return choice;
    // Upper-case HTTP_PROXY is ignored on purpose: a web server's CGI environment sets it from the
    // client's "Proxy:" header.
    std::optional<std::string> proxy = target.scheme == "https" ? FirstSet(environment, {"https_proxy", "HTTPS_PROXY"})
                                                                : FirstSet(environment, {"http_proxy"});
    if (!proxy) proxy = FirstSet(environment, {"all_proxy", "ALL_PROXY"});
    if (!proxy) return choice;
    choice.url = proxy->find("://") == std::string::npos ? "http://" + *proxy : *proxy;
    return choice;
}

}  // namespace tessel
