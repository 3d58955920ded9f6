// The state file of a simulated machine and a device's id list block: nothing may crash, every id
// read from a block lies within it and holds no zero byte, and a state's facts are found again by
// any letter case.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "DriverState.h"
#include "drivers/IdList.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, std::min<std::size_t>(size, 1024));
    std::size_t total = 0;
    for (const auto& id : tessel::drivers::ParseIdList(bytes)) {
        Check(!id.empty() && id.find('\0') == std::string::npos);
        total += id.size() + 1;
    }
    Check(total <= bytes.size());

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto state = tessel::drivers::DriverState::Parse(text);
    // "absent<TAB>id" lines are found again in another letter case.
    const auto tab = text.find('\t');
    if (text.substr(0, tab) == "absent" && tab != std::string_view::npos) {
        const std::string_view rest = text.substr(tab + 1);
        const auto stop = rest.find_first_of("\t\n");
        std::string_view id = rest.substr(0, stop);
        // A carriage return belongs to the line's end, not to a field followed by another.
        const bool endsTheLine = stop == std::string_view::npos || rest[stop] == '\n';
        if (endsTheLine && !id.empty() && id.back() == '\r') id.remove_suffix(1);
        std::string upper(id);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!id.empty() && size <= tessel::drivers::kMaxDriverStateBytes) Check(state.Absent(upper));
    }
    return 0;
}
