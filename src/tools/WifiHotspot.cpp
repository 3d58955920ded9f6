/*
 * Implements the hotspot window's rules as stateless free functions over text, numbers and
 * records. Randomness comes one byte at a time through the caller's HotspotRandom, and RandomBelow
 * reduces it without bias for both the proposed name and the proposed key. StartRefusal checks a
 * start in a fixed order and reports the first problem. IsSharableConnection filters the records
 * the helper reads.
 */
#include "tools/WifiHotspot.h"

#include <algorithm>

namespace tessel {
namespace {

std::uint8_t RandomByte(const HotspotRandom& random) {
    std::uint8_t byte = 0;
    random(std::span(&byte, 1));
    return byte;
}

// A number below `bound` (at most 256) without bias: bytes at or above the largest multiple of
// `bound` are drawn again.
unsigned RandomBelow(const HotspotRandom& random, unsigned bound) {
    // With bound 200 the limit is 200, so bytes 200 to 255 are drawn again. With bound 36, 256 %
    // 36 is 4 and the limit is 252, so only 252 to 255 are redrawn. bound must be 1 to 256.
    const unsigned limit = 256 - 256 % bound;
    for (;;) {
        const unsigned byte = RandomByte(random);
        if (byte < limit) return byte % bound;
    }
}

// Only the text's A to Z are folded, so the needle must already be lower-case ASCII; an empty
// needle always matches.
bool ContainsIgnoringCase(std::u16string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    for (std::size_t start = 0; start + needle.size() <= text.size(); ++start) {
        bool same = true;
        for (std::size_t i = 0; same && i < needle.size(); ++i) {
            char16_t c = text[start + i];
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            same = c == static_cast<char16_t>(needle[i]);
        }
        if (same) return true;
    }
    return false;
}

}  // namespace

std::string ProposedNetworkName(std::string_view current, const HotspotRandom& random) {
    // A name the hosted network already has is kept unchanged and draws no random byte.
    if (!current.empty()) return std::string(current);
    return std::string(kHotspotNamePrefix) + std::to_string(RandomBelow(random, 200));
}

std::string ProposedNetworkKey(std::string_view current, const HotspotRandom& random) {
    if (!current.empty()) return std::string(current);
    std::string key;
    const auto size = static_cast<unsigned>(kHotspotKeyAlphabet.size());
    while (key.size() < kProposedKeyLength) key += kHotspotKeyAlphabet[RandomBelow(random, size)];
    return key;
}

bool KeyFieldAccepts(char32_t character) {
    // 8, 10 and 13 are backspace, line feed and carriage return; only ASCII letters and digits
    // pass.
    return character == 8 || character == 10 || character == 13 || (character >= U'0' && character <= U'9') ||
           (character >= U'a' && character <= U'z') || (character >= U'A' && character <= U'Z');
}

std::string TrimmedKey(std::string_view key) {
    const auto begin = key.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    // Because begin was found, find_last_not_of also finds a character. "  ab\t" gives "ab", and
    // all blanks give "".
    return std::string(key.substr(begin, key.find_last_not_of(" \t") - begin + 1));
}

std::optional<std::string_view> StartRefusal(bool haveConnection, std::string_view name, std::string_view key) {
    // The checks run in this order and only the first failure is reported, so a missing connection
    // hides a bad name or key.
    if (!haveConnection) return kNoConnectionText;
    if (name.empty()) return kNoNameText;
    // Measured in bytes of the UTF-8 text, so eleven three-byte characters (33 bytes) are refused.
    if (name.size() > kMaximumNameBytes) return kNameTooLongText;
    const std::string trimmed = TrimmedKey(key);
    // Length is counted after trimming: "  abcdefg " trims to 7 characters and is too short. Inner
    // spaces are printable and stay.
    if (trimmed.size() < kMinimumKeyLength) return kShortKeyText;
    const bool printable = std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (trimmed.size() > kMaximumKeyLength || !printable) return kBadKeyText;
    return std::nullopt;
}

std::string_view StartResultText(int code) {
    if (code == 0) return kRunningText;
    if (code == kNoHostingRadioCode) return kRadioOffText;
    return kStartFailedText;
}

bool IsSharableConnection(const wifi::NetConRecord& connection, const wifi::Guid& hostedNetwork,
                          std::span<const wifi::Guid> wirelessAdapters) {
    // Wireless LAN also reports kMediaLan, which is why wireless adapters are excluded by GUID
    // below.
    if (connection.status != wifi::kNetConConnected || connection.mediaType != wifi::kMediaLan) return false;
    if (connection.guid == hostedNetwork) return false;
    if (std::find(wirelessAdapters.begin(), wirelessAdapters.end(), connection.guid) != wirelessAdapters.end()) {
        return false;
    }
    const std::u16string_view device = wifi::ReadText(connection.device);
    // Upper-case letters in the device name are folded first, so a device called "Corp VPN
    // Adapter" is refused.
    return !ContainsIgnoringCase(device, "vmware") && !ContainsIgnoringCase(device, "vpn");
}

}  // namespace tessel
