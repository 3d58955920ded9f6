#pragma once
/// Blowfish in CBC mode, as the program's statistics uploads encipher their bodies: the key text's
/// bytes are the key material, the vector is 8 bytes, and the data is padded with zero bytes to a
/// multiple of 8 (an empty body becomes one block of zeros) instead of the usual padding.
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

/// The enciphered bytes; nothing when the key is empty or longer than 56 bytes, the vector is
/// not 8 bytes, or the cipher is unavailable.
std::optional<std::string> BlowfishCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv);

/// The deciphered bytes, zero padding included; nothing when the length is not a multiple of 8 or
/// the key or vector is unusable.
std::optional<std::string> BlowfishCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv);

}  // namespace tessel
