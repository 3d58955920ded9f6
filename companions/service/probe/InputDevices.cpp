/*
 * Parses /proc/bus/input/devices text into one InputDevice per block of lines separated by blank
 * lines. It then classifies each block as a mouse or keyboard from its handler names and
 * capability bitmaps, and fills the fixed-size table. ParseInputDevices runs first; IsMouse,
 * IsKeyboard and InputDeviceTable only read the strings it stored. The bitmaps stay as text, and
 * BitmapHas decodes one bit of them on demand.
 */
#include "probe/InputDevices.h"

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

// A handler named `wanted`, or (numbered) `wanted` followed by digits only: "mouse0", not "mousedev".
bool HasHandler(std::string_view handlers, std::string_view wanted, bool numbered) {
    // In the numbered form, "mouse0" matches "mouse", while "mouse" alone and "mousedev" do not:
    // at least one character must follow, and digits only.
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
        // A block with no name is dropped. State is reset on every call, so runs of blank lines
        // push nothing.
        if (open && !current.name.empty()) devices.push_back(std::move(current));
        current = InputDevice{};
        open = false;
    };
    for (const auto line : SplitLines(text)) {
        if (TrimView(line).empty()) {
            finish();
            continue;
        }
        // Only lines of the form letter, colon, value are read; other lines are skipped without
        // ending the block.
        if (line.size() < 3 || line[1] != ':') continue;
        open = true;
        const std::string_view value = TrimView(line.substr(2));
        switch (line[0]) {
            case 'N': {
                std::string_view name = value;
                if (StartsWith(name, "Name=")) name.remove_prefix(5);
                // Quotes are removed only when they stand at both ends.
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
                // Each B: line holds one bitmap. These tests pick the field it fills; other
                // bitmaps, such as MSC=, are ignored.
                if (StartsWith(value, "EV=")) current.events = Trim(value.substr(3));
                if (StartsWith(value, "KEY=")) current.keys = CollapseSpaces(value.substr(4));
                if (StartsWith(value, "REL=")) current.relative = CollapseSpaces(value.substr(4));
                break;
            default:
                break;
        }
    }
    finish();
    return devices;
}

bool BitmapHas(std::string_view bitmap, unsigned bit) {
    // The kernel prints its own longs, and the service runs with the kernel's word size.
    constexpr unsigned kWordBits = sizeof(unsigned long) * CHAR_BIT;
    std::vector<std::string_view> words;
    for (const auto word : Split(bitmap, ' ')) {
        if (!word.empty()) words.push_back(word);
    }
    // Words are printed highest first, so bit 0 lives in the last word. With 64-bit longs, "1 0"
    // has bit 64 set (words[0] is "1") and bit 0 clear (words[1] is "0"). An index past the listed
    // words is an omitted leading zero word, so the bit is clear.
    const std::size_t index = bit / kWordBits;
    if (index >= words.size()) return false;
    // A word that does not parse as hexadecimal counts as a clear bit.
    const auto word = ParseHex(words[words.size() - 1 - index]);
    return word && ((*word >> (bit % kWordBits)) & 1) != 0;
}

bool IsMouse(const InputDevice& device) {
    if (HasHandler(device.handlers, "mouse", true)) return true;
    constexpr unsigned kRelativeX = 0x00;
    constexpr unsigned kRelativeY = 0x01;
    constexpr unsigned kLeftButton = 0x110;
    return BitmapHas(device.relative, kRelativeX) && BitmapHas(device.relative, kRelativeY) &&
           BitmapHas(device.keys, kLeftButton);
}

bool IsKeyboard(const InputDevice& device) {
    // The mouse test comes first, so a mouse that reports a full set of keys is never counted as a
    // keyboard.
    if (IsMouse(device)) return false;
    // The letters' key codes: the Q, A and Z rows.
    struct Row {
        unsigned first;
        unsigned last;
    };
    // These are the kernel key codes Q to P (16–25), A to L (30–38) and Z to M (44–50): 10 + 9 + 7
    // = 26 letters.
    static constexpr Row kLetterRows[] = {{16, 25}, {30, 38}, {44, 50}};
    return std::ranges::all_of(kLetterRows, [&](const Row& row) {
        for (unsigned key = row.first; key <= row.last; ++key) {
            if (!BitmapHas(device.keys, key)) return false;
        }
        return true;
    });
}

TInputDeviceTable InputDeviceTable(const std::vector<InputDevice>& devices) {
    TInputDeviceTable table{};
    // The key is the kind plus the name, so a keyboard and a mouse of the same name both get
    // entries. A second keyboard of the same name does not.
    std::set<std::pair<bool, std::string>> seen;
    std::size_t index = 0;
    for (const auto& device : devices) {
        // Stops once the table is full; the devices after that point are dropped.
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
