#pragma once
/// The machine's physical network adapters with their hardware addresses, in the order the system
/// numbered them: the facts NetBIOS adapter status and GetAdaptersInfo give.
///
/// An adapter is an interface of <sysRoot>/class/net with a "device" link (loopback, bridges,
/// tunnels and other virtual interfaces have none), ordered by its "ifindex" (ties by name). The
/// address is the "address" file written as twelve upper-case hexadecimal digits without
/// separators; an interface whose address is missing, all zeros or not six bytes is left out.
#include <filesystem>
#include <string>
#include <vector>

namespace tessel::platform {

struct NetworkAdapter {
    std::string name;     ///< "enp3s0"
    int ifindex = 0;      ///< the system's interface number
    std::string address;  ///< "001A2B3C4D5E"
};

/// The adapters under <sysRoot>/class/net ("/sys" in production).
std::vector<NetworkAdapter> ReadPhysicalNetworkAdapters(const std::filesystem::path& sysRoot = "/sys");

}  // namespace tessel::platform
