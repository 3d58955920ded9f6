#pragma once
// Which proxy a request goes through.
//
// The download engine and the one-shot reader use the program's own proxy setting; its user name
// and password are the proxy's credentials and never reach the server. The HTTP client object
// uses the user's proxy from the environment (http_proxy, https_proxy, all_proxy), like other
// programs of the desktop, and leaves local hosts out: names without a dot, "localhost", loopback
// addresses and the entries of no_proxy go direct.
#include <string>

#include "net/HttpUrl.h"
#include "platform/SystemFolders.h"
#include "settings/TProxySetting.h"

namespace tessel {

struct HttpProxyChoice {
    /// "http://host:port" (credentials may be part of it); empty: connect directly.
    std::string url;
    /// The proxy's own credentials; never sent to the server, never logged.
    std::string username;
    std::string password;

    bool Direct() const { return url.empty(); }
};

/// The program's proxy setting: used when switched on with a server and a port of 1 to 65535.
HttpProxyChoice ProxyFromSetting(const TProxySetting& setting);

/// The user's proxy for a request to `target`, from the environment.
HttpProxyChoice ProxyFromEnvironment(const HttpUrlParts& target, const platform::EnvironmentLookup& environment);

/// True when `host` bypasses the proxy as a local host, or by an entry of a no_proxy list
/// ("example.com,.test,*").
bool BypassesProxy(std::string_view host, std::string_view noProxyList);

}  // namespace tessel
