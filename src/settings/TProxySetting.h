#pragma once
// The process-wide proxy settings the HTTP layers use (section "Proxy" of the settings file).
#include <cstdint>
#include <string>

namespace tessel {

struct TProxySetting {
    bool useProxy = false;
    std::string server;
    std::int32_t port = 8080;
    std::string username;
    /// Never logged or shown; kept enciphered in the settings file.
    std::string password;

    bool operator==(const TProxySetting&) const = default;
};

}  // namespace tessel
