/*
 * Lists the interfaces under sysRoot/class/net that have a "device" entry and reads each one's
 * "address" and "ifindex" files. It keeps only those whose address normalizes to twelve hex
 * digits, then sorts them by ifindex and then by name.
 */
#include "platform/NetworkAdapters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>

namespace tessel::platform {
namespace {

// A missing or unreadable file yields an empty string. Trailing CR, space and newline characters
// are trimmed.
std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\n')) line.pop_back();
    return line;
}

// "00:1a:2b:3c:4d:5e" → "001A2B3C4D5E"; empty for anything else, and for the all-zero address of
// an adapter that has none.
std::string HexAddress(std::string_view text) {
    std::string hex;
    // Positions 2, 5, 8, 11 and 14 must be colons. For example, "00:1a:2b:3c:4d:5e" keeps the
    // other twelve characters in upper case.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (i % 3 == 2) {
            if (c != ':') return {};
            continue;
        }
        if (std::isxdigit(c) == 0) return {};
        hex += static_cast<char>(std::toupper(c));
    }
    // Rejects texts of any other length, such as "00:1a:2b:3c:4d", which gives only 10 digits.
    if (hex.size() != 12 || text.size() != 17) return {};
    // An all-zero address is dropped, so the adapter is left out.
    if (hex.find_first_not_of('0') == std::string::npos) return {};
    return hex;
}

}  // namespace

std::vector<NetworkAdapter> ReadPhysicalNetworkAdapters(const std::filesystem::path& sysRoot) {
    std::vector<NetworkAdapter> adapters;
    std::error_code error;
    // A missing folder or an iteration error ends the loop and keeps whatever was collected so
    // far.
    for (std::filesystem::directory_iterator it(sysRoot / "class" / "net", error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path folder = it->path();
        std::error_code ignored;
        if (!std::filesystem::exists(folder / "device", ignored)) continue;
        NetworkAdapter adapter;
        adapter.name = folder.filename().string();
        adapter.address = HexAddress(FirstLine(folder / "address"));
        if (adapter.address.empty()) continue;
        const std::string index = FirstLine(folder / "ifindex");
        const auto [stop, result] = std::from_chars(index.data(), index.data() + index.size(), adapter.ifindex);
        // An ifindex that does not parse completely becomes 0, so that adapter sorts first.
        if (result != std::errc() || stop != index.data() + index.size()) adapter.ifindex = 0;
        adapters.push_back(std::move(adapter));
    }
    std::sort(adapters.begin(), adapters.end(), [](const NetworkAdapter& a, const NetworkAdapter& b) {
        return a.ifindex != b.ifindex ? a.ifindex < b.ifindex : a.name < b.name;
    });
    return adapters;
}

}  // namespace tessel::platform
