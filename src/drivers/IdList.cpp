/*
 * Reads a device's id list block as a sequence of NUL-terminated identifiers. Membership is tested
 * case-insensitively, and the block is parsed afresh on every call.
 */
#include "drivers/IdList.h"

#include <algorithm>

#include "drivers/DeviceTypes.h"

namespace tessel::drivers {

std::vector<std::string> ParseIdList(std::span<const std::uint8_t> block) {
    std::vector<std::string> ids;
    std::size_t at = 0;
    while (at < block.size()) {
        const auto begin = block.begin() + static_cast<std::ptrdiff_t>(at);
        const auto end = std::find(begin, block.end(), std::uint8_t{0});
        // Parsing stops at the first empty identifier (a NUL at the start or two NULs in a row),
        // or at bytes with no NUL after them, which are dropped. For example, "A\0B\0\0C\0" gives
        // A and B only.
        if (end == block.end() || end == begin) break;
        ids.emplace_back(begin, end);
        at += static_cast<std::size_t>(end - begin) + 1;
    }
    return ids;
}

bool IdListContains(std::span<const std::uint8_t> block, std::string_view id) {
    const auto ids = ParseIdList(block);
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& each) { return EqualsNoCase(each, id); });
}

}  // namespace tessel::drivers
