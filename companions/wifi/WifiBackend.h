#pragma once
// What the Wi-Fi library asks of the machine: the hosted network (the hotspot Tessel runs), the
// wireless adapters and the network connections, and starting and stopping the hotspot. Two
// backends answer: NetworkManager for the real machine, and a simulated machine kept in a JSON
// state file for tests and demonstrations.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/WifiRecords.h"

namespace tessel::wifi {

struct HostedNetwork {
    Guid guid{};
    bool running = false;
    std::string name;  ///< UTF-8
    std::string key;
};

struct WlanInterface {
    Guid guid{};
    std::string description;
    bool connected = false;
    bool radioOn = false;
    bool canHost = false;
};

struct NetConnection {
    Guid guid{};
    std::string name;
    std::string device;
    std::int32_t status = 0;
    std::int32_t mediaType = 0;
};

struct WifiSnapshot {
    HostedNetwork hosted;
    std::vector<WlanInterface> interfaces;
    std::vector<NetConnection> connections;
};

class WifiBackend {
public:
    virtual ~WifiBackend() = default;
    /// The machine as it is now; an empty snapshot when it cannot be read.
    virtual WifiSnapshot Read() = 0;
    /// Runs the hotspot `name` with the WPA2 key `key`, sharing the connection `connection`. True
    /// once it runs.
    virtual bool Start(const std::string& name, const std::string& key, const Guid& connection) = 0;
    /// Stops the hotspot; true when it no longer runs (also when it was not running).
    virtual bool Stop() = 0;
};

/// The machine described by the JSON file `stateFile`; starting and stopping rewrite it.
std::unique_ptr<WifiBackend> MakeSimulatedWifi(std::filesystem::path stateFile);
/// The real machine through NetworkManager. Without NetworkManager every snapshot is empty and
/// nothing starts.
std::unique_ptr<WifiBackend> MakeNetworkManagerWifi();

}  // namespace tessel::wifi
