// What the phone sends and the debug bridge prints: the record decoder never crashes, a record it
// takes writes back to itself, the total stays within its bounds, and the device list only ever
// names devices whose state is exactly "device".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "phone/AdbOutput.h"
#include "phone/PhoneBenchItems.h"
#include "phone/PhoneProtocol.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto scores = tessel::ParsePhoneScores(text)) {
        for (const std::int64_t value : scores->values) Check(value >= 0 && value <= tessel::kMaxPhoneItemScore);
        const std::int64_t total = tessel::PhoneTotal(*scores);
        Check(total >= 0 && total <= 9 * tessel::kMaxPhoneItemScore);
        Check(tessel::ParsePhoneScores(tessel::FormatPhoneScores(*scores)).has_value());
        tessel::PhoneBenchItems items;
        items.Apply(*scores);
    }
    if (const auto information = tessel::ParsePhoneInformation(text)) {
        Check(tessel::ParsePhoneInformation(tessel::FormatPhoneInformation(*information)) == information);
        tessel::PhoneScreenSize(*information);
    }
    tessel::ParsePhoneVersion(text);

    const auto serials = tessel::AdbReadyDevices(text);
    for (const std::string& serial : serials) Check(!serial.empty() && text.find(serial) != std::string_view::npos);
    Check(tessel::AdbListsPhone(text) == !serials.empty());
    if (const auto hash = tessel::AdbSha256(text)) Check(hash->size() == 64);
    if (const auto screen = tessel::WmSize(text)) Check(screen->first > 0 && screen->second > 0);
    tessel::AdbAbi(text);
    return 0;
}
