#pragma once
// The rules of the Wi-Fi hotspot window: the name and key it proposes, what a key may hold, which
// connections may be shared, and the status texts of starting and stopping.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/UserSecret.h"
#include "tools/WifiRecords.h"

namespace tessel {

/// Fills a buffer with random bytes; the default is the system's secure source
/// (SystemRandomBytes).
using HotspotRandom = RandomBytes;

inline constexpr std::string_view kHotspotNamePrefix = "tessel-";
/// Characters of a proposed key: digits and lower-case letters, easy to type on a phone.
inline constexpr std::string_view kHotspotKeyAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
inline constexpr std::size_t kProposedKeyLength = 12;
inline constexpr std::size_t kMinimumKeyLength = 8;
/// WPA2 pass phrases are 8 to 63 printable ASCII characters.
inline constexpr std::size_t kMaximumKeyLength = 63;
/// A network name (SSID) holds at most 32 bytes.
inline constexpr std::size_t kMaximumNameBytes = 32;

/// The name shown when the window opens: the hosted network's, or "tessel-" and a number 0–199.
std::string ProposedNetworkName(std::string_view current, const HotspotRandom& random = SystemRandomBytes);
/// The key shown when the window opens: the hosted network's, or 12 characters of the alphabet,
/// each drawn without bias.
std::string ProposedNetworkKey(std::string_view current, const HotspotRandom& random = SystemRandomBytes);

/// Whether the key field takes a typed character: backspace, line feed, carriage return, the
/// digits and the ASCII letters. Everything else is swallowed.
bool KeyFieldAccepts(char32_t character);
/// The tick beside the key field shows from this many characters on.
inline bool KeyLongEnough(std::string_view key) {
    return key.size() >= kMinimumKeyLength;
}

inline constexpr std::string_view kNoConnectionText = "当前没有可用的网络连接";
inline constexpr std::string_view kNoNameText = "请您设置WiFi名称";
inline constexpr std::string_view kNameTooLongText = "WiFi名称不能超过32个字节";
inline constexpr std::string_view kShortKeyText = "请您设置WiFi密码，密码长度至少为8位";
inline constexpr std::string_view kBadKeyText = "WiFi密码只能是8到63位字母、数字或英文符号";
inline constexpr std::string_view kKeyHintText = "请输入8位以上字母或者数字";

/// Why a start cannot go ahead, as the status line says it; nothing when it can. `key` is checked
/// as given (its blanks trimmed here), so a pasted key meets the same rules as a typed one.
std::optional<std::string_view> StartRefusal(bool haveConnection, std::string_view name, std::string_view key);
/// The key a start uses: blanks and tabs at either end trimmed.
std::string TrimmedKey(std::string_view key);

/// The result code of a start refused because no adapter can host with its radio on.
inline constexpr int kNoHostingRadioCode = 100;

inline constexpr std::string_view kStartingText = "正在创建WiFi网络，请稍候...";
inline constexpr std::string_view kRunningText = "WiFi网络已经创建";
inline constexpr std::string_view kStartFailedText = "WiFi网络创建失败，请检查网络是否正确连接";
inline constexpr std::string_view kRadioOffText = "创建失败， 请打开笔记本上的无线开关";
inline constexpr std::string_view kStoppingText = "正在关闭WiFi网络，请稍候...";
inline constexpr std::string_view kStoppedText = "WiFi网络已关闭";
inline constexpr std::string_view kStopFailedText = "WiFi网络关闭失败";
inline constexpr std::string_view kStartButtonText = "一键共享";
inline constexpr std::string_view kStopButtonText = "关闭共享";

/// The status line after a start with result `code` (0 success, 100 no radio, else failure).
std::string_view StartResultText(int code);

/// Whether a connection may be shared: connected, wired LAN, neither the hosted network nor a
/// wireless adapter, and carried by no device whose name holds "vmware" or "vpn" in any case.
bool IsSharableConnection(const wifi::NetConRecord& connection, const wifi::Guid& hostedNetwork,
                          std::span<const wifi::Guid> wirelessAdapters);

}  // namespace tessel
