/*
 * Tests how a proxy is chosen, either from an explicit setting or from environment variables. A
 * setting is used only when it is enabled, names a server and has a port in range. Environment
 * variables are picked by the target URL's scheme, and local hosts and no_proxy entries bypass
 * them. The cases expect an empty proxy URL, or Direct(), wherever the target must be reached
 * without a proxy.
 */
#include "net/HttpProxy.h"

#include <gtest/gtest.h>

#include <map>

namespace tessel {
namespace {

// Builds an environment lookup over a fixed map, so the tests never read the real process
// environment. A name missing from the map reads as unset (nullopt), not as an empty value.
platform::EnvironmentLookup Environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

// Dereferences the parse result without a check, so only URLs the parser accepts may be passed.
HttpUrlParts Target(const char* url) {
    return *ParseHttpUrl(url);
}

TEST(HttpProxy, SettingIsUsedOnlyWhenComplete) {
    TProxySetting setting{true, "proxy.lan", 3128, "user", "secret"};
    const auto used = ProxyFromSetting(setting);
    EXPECT_EQ(used.url, "http://proxy.lan:3128");
    EXPECT_EQ(used.username, "user");
    EXPECT_EQ(used.password, "secret");
    // An IPv6 literal is put in brackets so that its colons are not read as the port separator.
    EXPECT_EQ(ProxyFromSetting({true, "::1", 8080, "", ""}).url, "http://[::1]:8080");

    // A disabled setting, a blank server name, port 0 and port 65536 (one past the 16-bit range)
    // must each give a direct connection.
    for (const TProxySetting& unused :
         {TProxySetting{false, "proxy.lan", 3128, "", ""}, TProxySetting{true, " ", 3128, "", ""},
          TProxySetting{true, "proxy.lan", 0, "", ""}, TProxySetting{true, "proxy.lan", 65536, "", ""}}) {
        EXPECT_TRUE(ProxyFromSetting(unused).Direct()) << unused.server << ":" << unused.port;
    }
}

TEST(HttpProxy, EnvironmentProxyBySchemeWithLocalBypass) {
    const auto environment = Environment({{"http_proxy", "http://plain:1"},
                                          {"https_proxy", "secure:2"},
                                          {"HTTP_PROXY", "http://cgi:9"},
                                          {"no_proxy", "intranet.example, .corp.test"}});
    struct Case {
        const char* url;
        const char* proxy;
    };
    const Case cases[] = {
        {"http://files.example.com/a", "http://plain:1"},
        {"https://files.example.com/a", "http://secure:2"},
        {"http://localhost:8080/", ""},       // this machine
        {"http://127.0.0.1:18090/url2", ""},  // loopback
        {"http://[::1]/", ""},
        {"http://fileserver/share", ""},       // no dot: a local name
        {"http://intranet.example/", ""},      // no_proxy
        {"http://www.intranet.example/", ""},  // no_proxy covers the subdomains
        {"http://a.corp.test/", ""},
        {"http://notintranet.example/", "http://plain:1"},
    };
    // "notintranet.example" ends in "intranet.example" but not at a dot, so the no_proxy entry
    // must not cover it.
    for (const auto& c : cases) EXPECT_EQ(ProxyFromEnvironment(Target(c.url), environment).url, c.proxy) << c.url;
}

TEST(HttpProxy, UpperCaseHttpProxyIsIgnoredAndAllProxyIsTheFallback) {
    // On its own, upper-case HTTP_PROXY is ignored. ALL_PROXY serves when no scheme variable is
    // set, HTTPS_PROXY is accepted in upper case, and NO_PROXY "*" sends every target direct.
    EXPECT_TRUE(
        ProxyFromEnvironment(Target("http://a.example/"), Environment({{"HTTP_PROXY", "http://cgi:9"}})).Direct());
    EXPECT_EQ(ProxyFromEnvironment(Target("http://a.example/"), Environment({{"ALL_PROXY", "http://all:3"}})).url,
              "http://all:3");
    EXPECT_EQ(ProxyFromEnvironment(Target("https://a.example/"), Environment({{"HTTPS_PROXY", "http://up:4"}})).url,
              "http://up:4");
    EXPECT_TRUE(ProxyFromEnvironment(Target("http://a.example/"),
                                     Environment({{"http_proxy", "http://p:1"}, {"NO_PROXY", "*"}}))
                    .Direct());
}

}  // namespace
}  // namespace tessel
