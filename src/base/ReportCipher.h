#pragma once
/// The report cipher: Blowfish in CBC mode over text padded with zero bytes (the cipher text is sent
/// as standard Base64, Base64.h). The peers that receive reports (the statistics and ranking services) decipher
/// with the same rules, so the padding, the key sizing and the IV are fixed:
///
/// - the plain text is padded with zero bytes to the next multiple of 8; a length that already is a
///   multiple of 8 (and not 0) is not padded; an empty text becomes 8 zero bytes;
/// - the key text's bytes are the key; its size follows the text's length: up to 16 characters
///   128 bits, more than 24 characters 256 bits, otherwise 192 bits (missing bytes are zeros, extra
///   ones dropped);
/// - the IV is the 8 ASCII characters "86420975".
///
/// Blowfish sits in OpenSSL's legacy provider, which is loaded on first use into a library context
/// of its own. Key copies are wiped.
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

inline constexpr std::string_view kReportCipherIv = "86420975";

/// The cipher text of `plain` (a multiple of 8 bytes long); nothing when the cipher is unavailable.
std::optional<std::string> ReportEncrypt(std::string_view plain, std::string_view keyText);
/// The plain text of `cipher` with the zero padding still on it; nothing when the cipher is
/// unavailable or `cipher` is not a whole number of blocks.
std::optional<std::string> ReportDecrypt(std::string_view cipher, std::string_view keyText);

}  // namespace tessel
