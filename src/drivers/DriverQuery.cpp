/*
 * Builds the driver service's query URL for one device and turns the service's reply into a
 * DriverOffer. The query carries the OS version, the bitness, the maker, the hardware id, a fixed
 * network tag and the device's problem code. It also carries a check value: the CRC of the
 * scrambled joining of the first five fields, written as eight hex digits. A reply is Base64 text
 * of a scrambled JSON object; DecodeQueryReply reverses both steps, reads the first item of
 * "drvitem" and takes each field leniently, and EncodeQueryReply builds such a reply from JSON
 * text.
 */
#include "drivers/DriverQuery.h"

#include <json/json.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "base/Base64.h"
#include "base/Crc32Msb.h"
#include "base/Scrambler.h"
#include "drivers/DeviceTypes.h"
#include "drivers/DriverVersions.h"
#include "drivers/TDrivers.h"
#include "net/FormEncoding.h"
#include "net/WebServiceAddress.h"

namespace tessel::drivers {
namespace {

// A reply is a few hundred bytes; anything far larger is not the driver service.
constexpr std::size_t kMaxReplyBytes = std::size_t{256} * 1024;

// Strings and numbers come back as text, e.g. 12 as "12"; a missing key, null, a bool, an array or
// an object gives an empty string.
std::string Member(const Json::Value& item, const char* key) {
    const Json::Value& value = item[key];
    if (value.isString()) return value.asString();
    if (value.isIntegral() || value.isDouble()) return value.asString();
    return {};
}

// Gives 0 for a missing key, an unparsable string or any other type. An unsigned value above the
// int64 range has its top bit cleared, so 2^63 + 5 becomes 5; std::stoll takes leading digits, so
// "12kb" gives 12.
std::int64_t Integer(const Json::Value& item, const char* key) {
    const Json::Value& value = item[key];
    if (value.isInt64()) return value.asInt64();
    if (value.isUInt64()) return static_cast<std::int64_t>(value.asUInt64() & 0x7FFFFFFFFFFFFFFF);
    if (value.isString()) {
        try {
            return std::stoll(value.asString());
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

}  // namespace

std::string QueryCheckValue(std::string_view os, std::string_view pf, std::string_view cn, std::string_view hid,
                            std::string_view nw) {
    std::string text;
    // The five fields are joined with no separator, so ("6.1", "64") and ("6.16", "4") give the
    // same text.
    text.append(os).append(pf).append(cn).append(hid).append(nw);
    const std::string scrambled = Scramble(text);
    const std::uint32_t crc =
        Crc32Msb(std::span(reinterpret_cast<const std::uint8_t*>(scrambled.data()), scrambled.size()));
    // Nine bytes hold eight hex digits and the terminator; %08x pads with zeros, e.g. 0x1a2b gives
    // "00001a2b".
    char hex[9];
    (void)std::snprintf(hex, sizeof hex, "%08x", crc);
    return hex;
}

std::string BuildQueryUrl(std::string_view serviceBase, const QueryMachine& machine, const THardwareData& device,
                          std::string* check) {
    const std::string os = std::to_string(machine.osMajor) + "." + std::to_string(machine.osMinor);
    const std::string pf = machine.is64Bit ? "64" : "32";
    // The hardware id is upper-cased and each '@' becomes '&'; this form is used both in the check
    // value and in the URL.
    std::string hid = UpperAscii(device.HardwareId);
    for (char& c : hid) {
        if (c == '@') c = '&';
    }
    const std::string nw = "default";
    const std::string err = std::to_string(device.Problem);
    // The check is computed over the raw fields; only their URL-encoded forms go into the query,
    // and the problem code is not part of the check.
    const std::string c = QueryCheckValue(os, pf, machine.maker, hid, nw);
    if (check != nullptr) *check = c;
    std::string query = std::string(kDriverQueryPath) + "?os=" + UrlEncode(os) + "&pf=" + UrlEncode(pf) +
                        "&cn=" + UrlEncode(machine.maker) + "&hid=" + UrlEncode(hid) + "&nw=" + UrlEncode(nw) +
                        "&err=" + UrlEncode(err) + "&c=" + UrlEncode(c);
    return WebServiceUrl(serviceBase, query);
}

std::optional<DriverOffer> DecodeQueryReply(std::string_view body, std::string* text) {
    // A body that is too long is refused before any decoding.
    if (body.size() > kMaxReplyBytes) return std::nullopt;
    std::string plain = Scramble(Base64DecodeLenient(body));
    // Everything from the first NUL byte on is dropped before parsing; text, when given, receives
    // this cut text even if parsing then fails.
    if (const auto zero = plain.find('\0'); zero != std::string::npos) plain.resize(zero);
    if (text != nullptr) *text = plain;
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        if (!reader->parse(plain.data(), plain.data() + plain.size(), &root, &errors) || !root.isObject()) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        // The reader throws on nesting deeper than its limit: not a reply of the service.
        return std::nullopt;
    }
    const Json::Value& ret = root["ret"];
    // ret must be a positive integer; 0, a negative number, a string or a missing ret means there
    // is no offer.
    if (!ret.isIntegral() || ret.asInt64() <= 0) return std::nullopt;
    const Json::Value& items = root["drvitem"];
    // Only the first item is read, and it must be an object; any further items are ignored.
    if (!items.isArray() || items.empty() || !items[0].isObject()) return std::nullopt;
    const Json::Value& item = items[0];
    DriverOffer offer;
    offer.date = TrimText(Member(item, "driverpubdate"));
    offer.version = NormalizeDriverVersion(TrimText(Member(item, "driverver")));
    offer.isAmr = Integer(item, "isAMR") == 1;
    offer.downloadUrl = TrimText(Member(item, "driverdownURL"));
    offer.provider = TrimText(Member(item, "driverprovider"));
    offer.installType = static_cast<std::int32_t>(Integer(item, "installtype"));
    // The setup command, inner setup path, package name, device type, install-failed text and INF
    // name are kept as sent, without trimming.
    offer.setupCommand = Member(item, "setupcommand");
    offer.innerSetupPath = Member(item, "innersetuppath");
    offer.size = Integer(item, "driversize");
    offer.isWhql = Integer(item, "isWHQL") == 1;
    offer.displayName = TrimText(Member(item, "driverdispname"));
    offer.packageName = Member(item, "packagename");
    offer.devType = Member(item, "devtype");
    offer.isMd = Integer(item, "IsMd") == 1;
    offer.installFailed = Member(item, "installfailed");
    offer.infName = Member(item, "infname");
    return offer;
}

std::string EncodeQueryReply(std::string_view json) {
    return Base64Encode(Scramble(json));
}

}  // namespace tessel::drivers
