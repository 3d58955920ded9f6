#pragma once
// The program's side of the Wi-Fi library "WifiAssistDll.dll": loads it once, keeps copies of the
// hosted network block, the wireless adapters and the connections as of the last Refresh, and
// starts and stops the hotspot. One instance per process.
//
// Refresh and the readers run on the GUI thread; Start and Stop run on the hotspot window's
// workers, one at a time. A hotspot this program started is stopped when the helper goes away,
// so it does not outlive the program that started it.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/WifiRecords.h"

namespace tessel {

/// The library's functions as the helper uses them; an empty member is a missing export.
/// The enumerations return copies of the library's records (its arrays are released at once).
struct WifiLibraryCalls {
    std::function<void()> initialize;
    std::function<void()> uninitialize;
    std::function<void(wifi::HostedNetworkBlock& block)> hostedNetwork;
    std::function<std::vector<wifi::WlanInterfaceRecord>()> wlanInterfaces;
    std::function<std::vector<wifi::NetConRecord>()> connections;
    std::function<int(std::u16string_view name, std::u16string_view key, const wifi::Guid& connection)> start;
    std::function<int()> stop;
};

struct WifiResult {
    bool ok = false;
    /// 0 success, 1 the library's failure, -1 not attempted.
    int code = -1;
};

class TWiFiHelper {
public:
    /// Loads "WifiAssistDll.dll" from the program folder. A non-empty `simulationFile` selects the
    /// library's simulated machine (a JSON state file) instead of the real one. Without the library
    /// or its start and stop functions the helper is not ready.
    static std::unique_ptr<TWiFiHelper> FromLibrary(const std::filesystem::path& programFolder,
                                                    const std::filesystem::path& simulationFile = {});

    /// Ready when `calls` has start and stop; `initialize` then runs once. `keepAlive` is held as
    /// long as the calls are (the loaded library).
    explicit TWiFiHelper(WifiLibraryCalls calls, std::shared_ptr<void> keepAlive = {});
    ~TWiFiHelper();
    TWiFiHelper(const TWiFiHelper&) = delete;
    TWiFiHelper& operator=(const TWiFiHelper&) = delete;

    bool Ready() const { return m_ready; }

    /// Re-reads the hosted network, the adapters and the connections; false when not ready.
    bool Refresh();
    /// Some adapter can host a network (and, with `needRadio`, has its radio on).
    bool HasHostingAdapter(bool needRadio) const;
    bool IsRunning() const;
    /// The connections that may be shared, in the library's order.
    std::vector<wifi::NetConRecord> SharableConnections() const;
    /// The hosted network's name and key (UTF-8).
    std::string NetworkName() const;
    std::string NetworkKey() const;

    /// Starts the hotspot (`name` and `key` UTF-8). Code 0 and ok when it runs, else code 1.
    WifiResult Start(std::string_view name, std::string_view key, const wifi::Guid& connection);
    /// Stops the hotspot. Code 0 and ok when it stopped, else code 1.
    WifiResult Stop();

private:
    WifiLibraryCalls m_calls;
    std::shared_ptr<void> m_keepAlive;
    bool m_ready = false;
    wifi::HostedNetworkBlock m_hosted{};
    std::vector<wifi::WlanInterfaceRecord> m_interfaces;
    std::vector<wifi::NetConRecord> m_connections;
    std::atomic<bool> m_startedHere{false};
};

}  // namespace tessel
