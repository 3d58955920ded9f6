#pragma once
// The driver service's query of one device: the request's values, its check value and URL, and
// the decoding of the Base64, scrambled JSON reply.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/THardwareData.h"

namespace tessel::drivers {

inline constexpr std::string_view kDriverQueryPath = "/appserv/qd_queryc.2.0.php";

/// What every query of this machine sends.
struct QueryMachine {
    int osMajor = 6;
    int osMinor = 1;
    bool is64Bit = true;
    std::string maker;  // the computer maker's name
};

/// The check value: CRC-32 (MSB first) of the scrambled concatenation os + pf + cn + hid + nw, as
/// 8 lower-case hexadecimal digits.
std::string QueryCheckValue(std::string_view os, std::string_view pf, std::string_view cn, std::string_view hid,
                            std::string_view nw);

/// The query URL for `device` on the service at `serviceBase`; `check` receives the check value.
/// Every value is form-encoded in the URL; the check value is computed over the raw texts, so a
/// server that decodes the query sees exactly the bytes that were checked.
std::string BuildQueryUrl(std::string_view serviceBase, const QueryMachine& machine, const THardwareData& device,
                          std::string* check);

/// What the service offers for a device (the first "drvitem").
struct DriverOffer {
    std::string date;
    std::string version;  // normalised
    bool isAmr = false;
    std::string downloadUrl;
    std::string provider;
    std::int32_t installType = 0;
    std::string setupCommand;
    std::string innerSetupPath;
    std::int64_t size = 0;
    bool isWhql = false;
    std::string displayName;
    std::string packageName;
    std::string devType;
    bool isMd = false;
    std::string installFailed;
    std::string infName;
};

/// The offer in a reply body; nothing when the body does not decode, is not JSON, has no positive
/// "ret" or no "drvitem". `text`, when given, receives the deciphered text.
std::optional<DriverOffer> DecodeQueryReply(std::string_view body, std::string* text = nullptr);

/// A reply body for `json` as the service sends it: scrambled, then Base64.
std::string EncodeQueryReply(std::string_view json);

}  // namespace tessel::drivers
