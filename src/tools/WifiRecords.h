#pragma once
// The records the Wi-Fi library "WifiAssistDll.dll" hands the program, byte for byte: the hosted
// network block, the wireless interface records and the network connection records. Texts are
// UTF-16 (host order), zero-terminated within their arrays; integers are little-endian.
// Both the library and the program include this header, so the two cannot disagree on a layout.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/ByteOrder.h"

namespace tessel::wifi {

/// A GUID as the 16 bytes the records carry.
using Guid = std::array<std::uint8_t, 16>;

/// Characters in each text array of the records (the last one always stays zero).
inline constexpr std::size_t kTextCapacity = 256;

/// Filled by `GetHostedNetworkInterface`.
struct HostedNetworkBlock {
    Guid guid{};
    LeI32 state;  ///< kHostedNetworkRunning while the hotspot runs
    char16_t name[kTextCapacity]{};
    char16_t key[kTextCapacity]{};
};
inline constexpr std::int32_t kHostedNetworkRunning = 2;
static_assert(sizeof(HostedNetworkBlock) == 1044);
static_assert(offsetof(HostedNetworkBlock, state) == 16 && offsetof(HostedNetworkBlock, name) == 20 &&
              offsetof(HostedNetworkBlock, key) == 532);

/// One element of the array `EnumWlanInterfaces` returns.
struct WlanInterfaceRecord {
    Guid guid{};
    char16_t description[kTextCapacity]{};
    LeI32 state;  ///< 1 connected, 0 otherwise
    LeI32 reserved;
    LeI32 radioOn;  ///< non-zero: wireless is switched on in software and hardware
    LeI32 canHost;  ///< non-zero: the adapter can run an access point
    std::uint8_t unused[3664 - 544]{};
};
static_assert(sizeof(WlanInterfaceRecord) == 3664);
static_assert(offsetof(WlanInterfaceRecord, radioOn) == 536 && offsetof(WlanInterfaceRecord, canHost) == 540);

/// One element of the array `EnumNetConInterfaces` returns.
struct NetConRecord {
    Guid guid{};
    char16_t name[kTextCapacity]{};    ///< the connection's display name
    char16_t device[kTextCapacity]{};  ///< the adapter that carries it
    LeI32 status;                      ///< kNetConConnected when up
    LeI32 mediaType;                   ///< kMediaLan for wired (and wireless) LAN
    LeI32 characteristics;
};
inline constexpr std::int32_t kNetConConnected = 2;
inline constexpr std::int32_t kMediaLan = 3;
inline constexpr std::int32_t kMediaTunnel = 5;
inline constexpr std::int32_t kMediaPppoe = 6;
inline constexpr std::int32_t kMediaBridge = 7;
static_assert(sizeof(NetConRecord) == 1052);
static_assert(offsetof(NetConRecord, name) == 16 && offsetof(NetConRecord, device) == 528 &&
              offsetof(NetConRecord, status) == 1040 && offsetof(NetConRecord, mediaType) == 1044);

/// The text of a record's array: up to the first zero, or the whole array without one.
inline std::u16string_view ReadText(std::span<const char16_t> field) {
    std::size_t length = 0;
    while (length < field.size() && field[length] != 0) ++length;
    return {field.data(), length};
}

/// Writes `text` into a record's array, cut so that a zero always ends it; the rest is zeroed.
/// A cut never leaves the first half of a surrogate pair behind.
inline void WriteText(std::span<char16_t> field, std::u16string_view text) {
    if (field.empty()) return;
    std::size_t length = std::min(text.size(), field.size() - 1);
    if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
    std::size_t i = 0;
    for (; i < length; ++i) field[i] = text[i];
    for (; i < field.size(); ++i) field[i] = 0;
}

/// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower-case) as the bytes in text order; nothing for
/// anything else.
inline std::optional<Guid> ParseGuid(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Guid guid{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        guid[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return guid;
}

/// The text form ParseGuid reads.
inline std::string FormatGuid(const Guid& guid) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < guid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[guid[i] >> 4];
        text += kDigits[guid[i] & 15];
    }
    return text;
}

}  // namespace tessel::wifi
