#pragma once
// The value cipher of the settings file: the benchmark scores are kept as RC6-32/20/16 in
// electronic-codebook mode, written as upper-case hexadecimal.
//
// The key is a setting (the registry value "SettingKey" under "Software\Tessel", see
// RegistrySettings.h) whose default is the key every earlier settings file was written with, so
// such files still read.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

using SettingCipherKey = std::array<std::uint8_t, 16>;

/// The key the settings files have always been written with.
inline constexpr SettingCipherKey kDefaultSettingCipherKey = {0x5D, 0x0E, 0x93, 0xC4, 0x27, 0xA1, 0x6F, 0x38,
                                                              0xD2, 0x4B, 0x80, 0x1C, 0xE9, 0x75, 0x06, 0xBA};

/// Enciphers a value: the text's code page 936 bytes (up to a zero byte, which a value cannot hold)
/// in blocks of 16 from the start, the last one filled up with zero bytes; each block enciphered
/// and written as 32 upper-case hexadecimal digits. An empty text stays empty.
std::string EncryptSettingValue(std::string_view text, const SettingCipherKey& key);

/// Deciphers a value: groups of 32 characters from the start, each read as up to 16 bytes of
/// hexadecimal pairs (reading stops at the first pair that is not two hexadecimal digits of
/// either case; the bytes left are zero), deciphered; the bytes of each block up to its first
/// zero byte are appended. The result is decoded from code page 936. An empty text stays empty.
std::string DecryptSettingValue(std::string_view text, const SettingCipherKey& key);

/// A key written as exactly 32 hexadecimal digits (either case, blanks around it ignored).
std::optional<SettingCipherKey> ParseSettingCipherKey(std::string_view text);

}  // namespace tessel
