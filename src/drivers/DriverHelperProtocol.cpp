/*
 * Builds and checks the two messages passed between the program and its helper: the "--name=value"
 * argument list and the one-line verdict. DriverHelperArguments writes all nine keys in kKeys
 * order. ParseDriverHelperArguments matches each argument to a kKeys prefix, refuses repeats and
 * values that look like options or hold control bytes, then passes the value to CheckValue, which
 * validates it for its key and stores it in the request. Required keys are checked only after
 * every argument has been read. FormatDriverHelperVerdict and ParseDriverHelperVerdict share the
 * tag, the field order and kMaxWhyBytes, so a line the formatter writes with a result from 0 to 2
 * parses back to the same verdict.
 */
#include "drivers/DriverHelperProtocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

namespace tessel::drivers {
namespace {

// A general cap applied to every value before its key's own check; the per-key limits below are
// mostly tighter.
constexpr std::size_t kMaxValueBytes = 1024;
// The formatter truncates `why` to this length and the parser refuses anything longer, so a
// formatted `why` is never too long to read back.
constexpr std::size_t kMaxWhyBytes = 4096;

enum class Key { Package, Instance, Class, Version, Inf, Type, Backup, Date, System };

struct KeyName {
    Key key;
    std::string_view name;
    bool required;
};

// The position of each entry matters: DriverHelperArguments picks names by index, and the parser's
// `seen` flags use the same index. Each name ends in '=', so no name is a prefix of another;
// "--inf=" cannot match an "--instance=" argument.
constexpr std::array<KeyName, 9> kKeys{{
    {Key::Package, "--package=", true},
    {Key::Instance, "--instance=", true},
    {Key::Class, "--class=", false},
    {Key::Version, "--version=", true},
    {Key::Inf, "--inf=", false},
    {Key::Type, "--type=", false},
    {Key::Backup, "--backup=", true},
    {Key::Date, "--date=", true},
    {Key::System, "--system=", false},
}};

// Flags C0 control bytes and DEL. Bytes from 0x80 up pass, so UTF-8 text is accepted.
bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Allows no '/', no '\' and no blank, so a value made of these cannot name a nested path. '.' is
// allowed, so "." and ".." must be refused separately where that matters.
bool IsNameCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
           c == '-' || c == '+' || c == '~' || c == ':';
}

// "{4d36e972-e325-11ce-bfc1-08002be10318}"
bool IsGuid(std::string_view text) {
    // The length is 38: two braces, 32 hex digits and 4 dashes. After '{', indexes 1–8 hold 8 hex
    // digits, 9 is a dash, then 10–13, dash at 14, 15–18, dash at 19, 20–23, dash at 24, and 25–36
    // hold the last 12 digits.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : !IsHex(text[i])) return false;
    }
    return true;
}

bool Climbs(const std::filesystem::path& path) {
    return std::any_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; });
}

// An absolute path that names its place plainly: no "..", no "." and no doubled separators.
bool IsPlainAbsolute(std::string_view text) {
    const std::filesystem::path path(text);
    // Comparing with the lexically normal form refuses "." elements and doubled separators. For
    // example, "/a/./b" normalises to "/a/b", which is unequal, so it is refused.
    return path.is_absolute() && !Climbs(path) && path.lexically_normal() == path;
}

// Returns nothing after storing an accepted value in `request`, or returns the reason for refusal.
// On a refusal the caller drops the half-filled request, so fields set earlier do no harm.
std::optional<std::string> CheckValue(Key key, std::string_view value, DriverHelperRequest& request) {
    switch (key) {
        case Key::Package: {
            if (!IsPlainAbsolute(value)) return "the package is not a plain absolute path";
            std::error_code error;
            // The status is read with an error_code, so a missing path gives a not-found status
            // that fails both tests below instead of throwing. The plainness check comes first, so
            // the filesystem is never queried for a path that climbs.
            const auto status = std::filesystem::status(value, error);
            const std::filesystem::path path(value);
            const bool deb = std::filesystem::is_regular_file(status) && path.extension() == ".deb";
            if (!std::filesystem::is_directory(status) && !deb) return "the package is no folder and no .deb file";
            request.package = path;
            return std::nullopt;
        }
        case Key::Instance:
            // Besides emptiness and length, this keeps '/' out of the id, so it can never hold a
            // path separator.
            if (value.empty() || value.size() > 200 || value.find('/') != std::string_view::npos) {
                return "the instance id is empty, too long or holds '/'";
            }
            request.instanceId = value;
            return std::nullopt;
        case Key::Class:
            // An empty class is accepted and stored; the run then looks the device up by its
            // instance id alone.
            if (!value.empty() && !IsGuid(value)) return "the class is not a {GUID}";
            request.classGuid = value;
            return std::nullopt;
        case Key::Version:
            if (value.empty() || value.size() > 64 || !std::all_of(value.begin(), value.end(), IsNameCharacter)) {
                return "the version holds other than name characters";
            }
            request.serverVersion = value;
            return std::nullopt;
        case Key::Inf: {
            // Empty is accepted and means the offer names no INF. "." and ".." consist only of
            // name characters, so they are refused explicitly.
            if (value.size() > 255 || !std::all_of(value.begin(), value.end(), IsNameCharacter) || value == "." ||
                value == "..") {
                return "the INF name is not a plain file name";
            }
            request.infName = value;
            return std::nullopt;
        }
        case Key::Type: {
            // 256 starts out of range, so `number` never holds an accepted value unless parsing
            // set it. The size limit refuses long forms such as "0007". For example, "300" parses
            // but exceeds 255, and "25x" stops before the end; both are refused.
            unsigned number = 256;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            if (value.empty() || value.size() > 3 || error != std::errc() || end != value.data() + value.size() ||
                number > 255) {
                return "the type is not a number from 0 to 255";
            }
            request.deviceType = static_cast<std::uint8_t>(number);
            return std::nullopt;
        }
        case Key::Backup:
            if (!IsPlainAbsolute(value)) return "the backup folder is not a plain absolute path";
            request.backupDir = value;
            return std::nullopt;
        case Key::Date:
            // Only the shape is checked: eight digits, with no test that they form a real calendar
            // date.
            if (value.size() != 8 ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                return "the date is not 8 digits";
            }
            request.date = value;
            return std::nullopt;
        case Key::System:
            // Beyond the general checks on option-like and control bytes, the system name is
            // limited only by length. Empty is accepted.
            if (value.size() > 128) return "the system name is too long";
            request.systemName = value;
            return std::nullopt;
    }
    // Every Key returns inside the switch; this line is reached only for a value outside the
    // enumeration.
    return "unknown argument";
}

// Consumes the literal `text` from the front of `rest`. Once `ok` is false it stays false, so
// calls can be chained and tested after each field.
void TakeUpToWhy(std::string_view& rest, std::string_view text, bool& ok) {
    if (!ok || !rest.starts_with(text)) {
        ok = false;
        return;
    }
    rest.remove_prefix(text.size());
}

}  // namespace

// All nine keys are always written, including optional ones that are empty. Empty optional values
// parse back as accepted, and `deviceType` always prints as one to three digits, so parsing this
// list gives back an equal request.
std::vector<std::string> DriverHelperArguments(const DriverHelperRequest& request) {
    return {
        std::string(kKeys[0].name) + request.package.string(),
        std::string(kKeys[1].name) + request.instanceId,
        std::string(kKeys[2].name) + request.classGuid,
        std::string(kKeys[3].name) + request.serverVersion,
        std::string(kKeys[4].name) + request.infName,
        std::string(kKeys[5].name) + std::to_string(request.deviceType),
        std::string(kKeys[6].name) + request.backupDir.string(),
        std::string(kKeys[7].name) + request.date,
        std::string(kKeys[8].name) + request.systemName,
    };
}

DriverHelperParse ParseDriverHelperArguments(std::span<const std::string> arguments) {
    DriverHelperParse parse;
    DriverHelperRequest request;
    std::array<bool, kKeys.size()> seen{};
    for (const std::string& argument : arguments) {
        // Takes the first key whose name prefixes the argument; the value is whatever follows that
        // prefix and may be empty.
        const auto* const known = std::find_if(kKeys.begin(), kKeys.end(),
                                               [&](const KeyName& key) { return argument.starts_with(key.name); });
        if (known == kKeys.end()) {
            // Only the first 64 bytes of the unknown argument are echoed, because the argument
            // itself has no length limit at this point.
            parse.error = "unknown argument: " + argument.substr(0, 64);
            return parse;
        }
        const auto index = static_cast<std::size_t>(known - kKeys.begin());
        // A repeat is refused before its value is looked at, even when both values would be valid.
        if (seen[index]) {
            parse.error = "repeated argument: " + std::string(known->name);
            return parse;
        }
        seen[index] = true;
        const std::string_view value = std::string_view(argument).substr(known->name.size());
        // A value never reads as an option, whatever tool later sees it.
        if (value.starts_with('-') || value.size() > kMaxValueBytes || HasControl(value)) {
            parse.error = "refused value of " + std::string(known->name);
            return parse;
        }
        // The key's name is put before CheckValue's reason, so the message says which argument
        // failed.
        if (auto refused = CheckValue(known->key, value, request)) {
            parse.error = std::string(known->name) + " " + *refused;
            return parse;
        }
    }
    // Required keys are checked after the loop, so arguments may come in any order. Missing
    // optional keys keep the request's defaults: empty strings and a device type of 0.
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (kKeys[i].required && !seen[i]) {
            parse.error = "missing argument: " + std::string(kKeys[i].name);
            return parse;
        }
    }
    // `request` is set only here, on success; on every refusal it stays empty and `error` holds
    // the reason.
    parse.request = std::move(request);
    return parse;
}

std::string FormatDriverHelperVerdict(const DriverHelperVerdict& verdict) {
    std::string why = verdict.why.substr(0, kMaxWhyBytes);
    // Newlines and other control bytes become blanks, because the parser refuses control bytes and
    // splits lines at '\n'. For example, result 1, rolled back, with why "a\nb" gives the tag,
    // then "result=1 rolled-back=1 why=a b" and a newline.
    std::replace_if(
        why.begin(), why.end(),
        [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        },
        ' ');
    return std::string(kDriverHelperVerdictTag) + "result=" + std::to_string(verdict.result) +
           " rolled-back=" + (verdict.rolledBack ? "1" : "0") + " why=" + why + "\n";
}

std::optional<DriverHelperVerdict> ParseDriverHelperVerdict(std::string_view output) {
    std::optional<std::string_view> last;
    // Splits at '\n' and remembers the latest tagged line, so a verdict printed after other tools'
    // output still counts. A final line with no newline is examined as well. A "\r" left by a
    // "\r\n" ending stays in the line and fails the control check below.
    while (!output.empty()) {
        const auto end = output.find('\n');
        const auto line = output.substr(0, end);
        if (line.starts_with(kDriverHelperVerdictTag)) last = line;
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
    }
    if (!last) return std::nullopt;
    std::string_view rest = last->substr(kDriverHelperVerdictTag.size());
    bool ok = true;
    DriverHelperVerdict verdict;
    TakeUpToWhy(rest, "result=", ok);
    // The result is a single digit from 0 to 2. For example, "result=12" reads 1, and then "2"
    // fails to match " rolled-back=".
    if (!ok || rest.empty() || rest[0] < '0' || rest[0] > '2') return std::nullopt;
    verdict.result = rest[0] - '0';
    rest.remove_prefix(1);
    TakeUpToWhy(rest, " rolled-back=", ok);
    if (!ok || rest.empty() || (rest[0] != '0' && rest[0] != '1')) return std::nullopt;
    verdict.rolledBack = rest[0] == '1';
    rest.remove_prefix(1);
    TakeUpToWhy(rest, " why=", ok);
    // `why` is the whole rest of the line: it may be empty or hold blanks, but never a control
    // byte.
    if (!ok || rest.size() > kMaxWhyBytes || HasControl(rest)) return std::nullopt;
    verdict.why = rest;
    return verdict;
}

}  // namespace tessel::drivers
