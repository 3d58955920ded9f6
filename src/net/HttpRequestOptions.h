#pragma once
// What the download engine and the one-shot reader need to know about the way out: the program's
// proxy setting, redirects, the certificate authorities, time-outs and the pause between attempts.
#include <chrono>
#include <cstddef>
#include <string>

#include "net/HttpProxy.h"
#include "net/HttpTransfer.h"
#include "platform/SystemFolders.h"
#include "settings/TProxySetting.h"

namespace tessel {

/// Bytes read from a connection at a time by the download engine and the reader. Large reads keep
/// the cost per chunk (the write lock, a positioned write) small against the bytes it moves.
inline constexpr std::size_t kDefaultReceiveBufferSize = std::size_t{256} * 1024;

/// The environment variable naming a PEM file of certificate authorities to trust for https instead
/// of the system's: the local stand-in's own authority when the program runs beside it.
inline constexpr const char* kTrustedAuthoritiesVariable = "TESSEL_CA_FILE";

/// The file that variable names; empty (the system's authorities) when it is unset.
inline std::string TrustedAuthoritiesFile(const platform::EnvironmentLookup& environment) {
    return environment(kTrustedAuthoritiesVariable).value_or("");
}

struct HttpRequestOptions {
    /// The program's proxy setting. When it is off, the user's proxy from the environment is used.
    TProxySetting proxy;
    platform::EnvironmentLookup environment = platform::ProcessEnvironment();
    bool followRedirects = false;
    /// A PEM file of certificate authorities to trust instead of the system's.
    std::string certificateAuthorities;
    HttpTimeouts timeouts{std::chrono::milliseconds(5000), std::chrono::milliseconds(5000),
                          std::chrono::milliseconds(5000)};
    /// The pause before the next attempt of a download request.
    std::chrono::milliseconds retryPause{10000};
    /// Bytes read from a connection at a time (0: libcurl's default of 16 KB).
    std::size_t receiveBufferSize = kDefaultReceiveBufferSize;

    /// The proxy a request to `target` goes through.
    HttpProxyChoice ProxyFor(const HttpUrlParts& target) const {
        HttpProxyChoice choice = ProxyFromSetting(proxy);
        return choice.Direct() && !proxy.useProxy ? ProxyFromEnvironment(target, environment) : choice;
    }
};

}  // namespace tessel
