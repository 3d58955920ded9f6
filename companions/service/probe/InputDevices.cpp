#include "probe/InputDevices.h"

#include <algorithm>
#include <set>
#include <utility>

#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

// A handler named `wanted`, or (numbered) `wanted` followed by digits only: "mouse0", not "mousedev".
bool HasHandler(std::string_view handlers, std::string_view wanted, bool numbered) {
    return std::ranges::any_of(Split(handlers, ' '), [&](std::string_view handler) {
        if (!numbered) return handler == wanted;
        return handler.size() > wanted.size() && StartsWith(handler, wanted) &&
               handler.find_first_not_of("0123456789", wanted.size()) == std::string_view::npos;
    });
}

}  // namespace

std::vector<InputDevice> ParseInputDevices(std::string_view text) {
    std::vector<InputDevice> devices;
    InputDevice current;
    bool open = false;
    const auto finish = [&] {
        if (open && !current.name.empty()) devices.push_back(std::move(current));
        current = InputDevice{};
        open = false;
    };
    for (const auto line : SplitLines(text)) {
        if (TrimView(line).empty()) {
            finish();
            continue;
        }
        if (line.size() < 3 || line[1] != ':') continue;
        open = true;
        const std::string_view value = TrimView(line.substr(2));
        switch (line[0]) {
            case 'N': {
                std::string_view name = value;
                if (StartsWith(name, "Name=")) name.remove_prefix(5);
                if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                    name = name.substr(1, name.size() - 2);
                current.name = CollapseSpaces(name);
                break;
            }
            case 'H':
                current.handlers = CollapseSpaces(StartsWith(value, "Handlers=") ? value.substr(9) : value);
                break;
            case 'P':
                current.physical = Trim(StartsWith(value, "Phys=") ? value.substr(5) : value);
                break;
            case 'B':
                if (StartsWith(value, "EV=")) current.events = Trim(value.substr(3));
                break;
            default:
                break;
        }
    }
    finish();
    return devices;
}

bool IsKeyboard(const InputDevice& device) {
    if (!HasHandler(device.handlers, "kbd", false)) return false;
    const auto events = ParseHex(device.events);
    // EV_KEY (bit 1), EV_MSC (4), EV_LED (17), EV_REP (20).
    constexpr std::uint64_t kKeyboardEvents = 0x120013;
    return events && (*events & kKeyboardEvents) == kKeyboardEvents;
}

bool IsMouse(const InputDevice& device) {
    return HasHandler(device.handlers, "mouse", true);
}

TInputDeviceTable InputDeviceTable(const std::vector<InputDevice>& devices) {
    TInputDeviceTable table{};
    std::set<std::pair<bool, std::string>> seen;
    std::size_t index = 0;
    for (const auto& device : devices) {
        if (index >= table.size()) break;
        const bool keyboard = IsKeyboard(device);
        if (!keyboard && !IsMouse(device)) continue;
        if (!seen.emplace(keyboard, device.name).second) continue;
        (keyboard ? table[index].keyboardName : table[index].mouseName).Set(device.name);
        ++index;
    }
    return table;
}

}  // namespace tessel::probe
