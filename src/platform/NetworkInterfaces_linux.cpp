/*
 * Builds the card list from sysfs and the address list from getifaddrs, then joins them by
 * interface name. Entries are sorted and filtered to those with a "device" link and no "bridge"
 * folder. They are kept once per resolved device, and each card then reads its MAC, operstate,
 * wireless markers and, when up, its speed. ReadMachineNetworkInterfaces runs both readers on the
 * live system and merges the results.
 */
#include "platform/NetworkInterfaces.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace tessel::platform {
namespace {

// getline has already removed the newline, so only trailing CR and spaces are trimmed.
std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// "00:00:00:00:00:00" is how a card without a hardware address reads.
std::string MacAddress(const std::filesystem::path& folder) {
    std::string text = FirstLine(folder / "address");
    // An empty text also gives npos, so a missing "address" file yields no MAC, just as
    // "00:00:00:00:00:00" does.
    if (text.find_first_not_of("0:") == std::string::npos) return {};
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// "speed" reads -1, or fails with EINVAL, while the link is down or the driver cannot tell.
std::optional<int> Speed(const std::filesystem::path& folder) {
    const std::string text = FirstLine(folder / "speed");
    // Only digits are accepted, which rejects "-1". At most 7 digits are allowed so that stoi
    // cannot overflow an int. A value of "0" gives nothing.
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    const int value = std::stoi(text);
    return value > 0 ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

std::vector<NetworkInterface> ReadNetworkInterfaces(const std::filesystem::path& sysRoot) {
    const auto folder = sysRoot / "class" / "net";
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    // All entries share one parent folder, so path order is name order.
    std::sort(entries.begin(), entries.end());
    std::vector<NetworkInterface> interfaces;
    std::set<std::filesystem::path> devices;
    for (const auto& entry : entries) {
        std::error_code ignored;
        if (!std::filesystem::exists(entry / "device", ignored) || std::filesystem::exists(entry / "bridge", ignored)) {
            continue;
        }
        // One device with several interfaces counts once.
        if (!devices.insert(std::filesystem::weakly_canonical(entry / "device", ignored)).second) continue;
        NetworkInterface card;
        card.name = entry.filename().string();
        card.macAddress = MacAddress(entry);
        card.up = FirstLine(entry / "operstate") == "up";
        card.wireless = std::filesystem::exists(entry / "wireless", ignored) ||
                        std::filesystem::exists(entry / "phy80211", ignored);
        // Speed is read only while the link is up and otherwise stays empty.
        if (card.up) card.speedMbps = Speed(entry);
        interfaces.push_back(std::move(card));
    }
    return interfaces;
}

std::vector<InterfaceAddress> ReadInterfaceAddresses() {
    std::vector<InterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    // On failure there is no list to free, and the result stays empty.
    if (::getifaddrs(&list) != 0) return addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Entries without an address are skipped.
        if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = entry->ifa_addr->sa_family;
        const void* raw = nullptr;
        if (family == AF_INET) {
            raw = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        } else if (family == AF_INET6) {
            raw = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        } else {
            // Other families, such as link-layer entries, are skipped.
            continue;
        }
        // INET6_ADDRSTRLEN is large enough for either family's text.
        if (::inet_ntop(family, raw, text, sizeof(text)) == nullptr) continue;
        addresses.push_back({entry->ifa_name, family == AF_INET6, text});
    }
    ::freeifaddrs(list);
    return addresses;
}

void MergeInterfaceAddresses(std::vector<NetworkInterface>& interfaces,
                             const std::vector<InterfaceAddress>& addresses) {
    // Addresses of names that are not cards, such as loopback or bridges, are dropped. Repeated
    // texts are added once, in the order they are listed.
    for (const InterfaceAddress& address : addresses) {
        const auto card = std::find_if(interfaces.begin(), interfaces.end(),
                                       [&](const NetworkInterface& c) { return c.name == address.interfaceName; });
        if (card == interfaces.end()) continue;
        auto& list = address.ipv6 ? card->ipv6 : card->ipv4;
        if (std::find(list.begin(), list.end(), address.text) == list.end()) list.push_back(address.text);
    }
}

// Reads the real "/sys" through the default argument.
std::vector<NetworkInterface> ReadMachineNetworkInterfaces() {
    auto interfaces = ReadNetworkInterfaces();
    MergeInterfaceAddresses(interfaces, ReadInterfaceAddresses());
    return interfaces;
}

}  // namespace tessel::platform
