#pragma once
/// The machine's network cards as the system reports them: hardware address, link speed, state
/// and IP addresses, the facts GetAdaptersAddresses gives.
///
/// A card is an interface of <sysRoot>/class/net with a "device" link (loopback, bridges, tunnels
/// and other virtual interfaces have none, or a "bridge" folder), one per device, in name order:
/// the order in which the hardware service lists its network adapters. The addresses come from
/// the running system (getifaddrs) and are merged in by interface name.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessel::platform {

struct NetworkInterface {
    std::string name;        ///< "enp3s0"
    std::string macAddress;  ///< "52:54:00:12:34:56"; empty when the card has none
    bool up = false;         ///< operstate "up" (a cable or an association)
    bool wireless = false;
    std::optional<int> speedMbps;  ///< known only while the link is up and the driver tells
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6;
};

/// One address of an interface, as the system lists it.
struct InterfaceAddress {
    std::string interfaceName;
    bool ipv6 = false;
    std::string text;  ///< "192.168.1.20", "fe80::1"
};

/// The cards under <sysRoot>/class/net ("/sys" in production), without addresses.
std::vector<NetworkInterface> ReadNetworkInterfaces(const std::filesystem::path& sysRoot = "/sys");

/// The addresses of this machine's interfaces (getifaddrs); empty when it fails.
std::vector<InterfaceAddress> ReadInterfaceAddresses();

/// Gives each card its addresses, in the order listed, each once.
void MergeInterfaceAddresses(std::vector<NetworkInterface>& interfaces, const std::vector<InterfaceAddress>& addresses);

/// The cards of this machine with their addresses.
std::vector<NetworkInterface> ReadMachineNetworkInterfaces();

}  // namespace tessel::platform
