/*
 * Converts between a device record and the fixed InstallDriver parameter block, and between class
 * GUID text and its 16-byte form. MakeInstallBlock parses the GUID with GuidBytes and copies each
 * text into its fixed field, and ReadInstallBlock reverses this, turning the bytes back into text
 * with GuidText. A GUID text that does not parse leaves the block's GUID all zero, and GuidText
 * gives an empty string for all zero, so such a device reads back with an empty class GUID.
 */
#include "drivers/InstallBlock.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/TextCodec.h"

namespace tessel::drivers {
namespace {

// Folds hex digits most significant first, and any other character gives nothing. Callers pass
// exactly two digits, so the value fits a byte: "aF" gives 0xAF.
std::optional<std::uint8_t> HexPair(std::string_view text) {
    std::uint8_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = static_cast<std::uint8_t>(value * 16 + digit);
    }
    return value;
}

// N is the field's whole size, so the writer is bounded by the full fixed field.
template <std::size_t N>
void PutText(char (&field)[N], std::string_view utf8) {
    WriteFixedText(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(field), N), utf8);
}

template <std::size_t N>
std::string GetText(const char (&field)[N]) {
    return ReadFixedText(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(field), N));
}

}  // namespace

// Only the 36-character form with dashes at offsets 8, 13, 18 and 23 is read, with or without one
// pair of braces. For example, "00112233-4455-6677-8899-aabbccddeeff" is read as 00 11 22 33 … ff
// and stored as 33 22 11 00 55 44 77 66 88 99 aa bb cc dd ee ff.
std::optional<std::array<std::uint8_t, 16>> GuidBytes(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    std::string hex;
    for (char c : text) {
        if (c != '-') hex += c;
    }
    std::array<std::uint8_t, 16> written{};
    for (std::size_t i = 0; i < 16; ++i) {
        const auto byte = HexPair(std::string_view(hex).substr(i * 2, 2));
        if (!byte) return std::nullopt;
        written[i] = *byte;
    }
    // Data1, Data2 and Data3 are stored little-endian; Data4 as written.
    std::array<std::uint8_t, 16> bytes = written;
    std::reverse(bytes.begin(), bytes.begin() + 4);
    std::reverse(bytes.begin() + 4, bytes.begin() + 6);
    std::reverse(bytes.begin() + 6, bytes.begin() + 8);
    return bytes;
}

std::string GuidText(const std::uint8_t (&bytes)[16]) {
    if (std::all_of(std::begin(bytes), std::end(bytes), [](std::uint8_t b) { return b == 0; })) return {};
    // kOrder undoes the three reversals of GuidBytes, since text position i takes stored byte
    // kOrder[i]. Dashes go before positions 4, 6, 8 and 10, giving groups of 8-4-4-4-12 digits.
    static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        const std::uint8_t byte = bytes[kOrder[i]];
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

InstallDriverBlock MakeInstallBlock(const THardwareData& device) {
    InstallDriverBlock block{};
    // A failed parse leaves classGuid zero from the value-initialised block, and every reserved
    // field also stays zero.
    if (const auto guid = GuidBytes(device.ClassGuid)) std::memcpy(block.classGuid, guid->data(), guid->size());
    PutText(block.infPath, device.InfPath);
    PutText(block.instanceId, device.InstanceId);
    PutText(block.hardwareId, device.HardwareId);
    PutText(block.devId, device.DevId);
    // The id list is copied whole, kIdListBytes bytes, with its NUL-separated identifiers as they
    // are.
    std::memcpy(block.idList, device.IdList.data(), kIdListBytes);
    block.problem = device.Problem;
    block.installType = device.InstallType;
    PutText(block.infName, device.InfName);
    PutText(block.setupCommand, device.SetupCommand);
    PutText(block.innerSetupPath, device.InnerSetupPath);
    block.installerState = device.InstallerState;
    return block;
}

THardwareData ReadInstallBlock(const InstallDriverBlock& block) {
    THardwareData device;
    device.ClassGuid = GuidText(block.classGuid);
    device.InfPath = GetText(block.infPath);
    device.InstanceId = GetText(block.instanceId);
    device.HardwareId = GetText(block.hardwareId);
    device.DevId = GetText(block.devId);
    std::memcpy(device.IdList.data(), block.idList, kIdListBytes);
    device.Problem = block.problem;
    device.InstallType = block.installType;
    device.InfName = GetText(block.infName);
    device.SetupCommand = GetText(block.setupCommand);
    device.InnerSetupPath = GetText(block.innerSetupPath);
    device.InstallerState = block.installerState;
    return device;
}

}  // namespace tessel::drivers
