#pragma once
// The id list block of a device: NUL-terminated identifiers ended by an empty one, within its
// 1024 bytes. A block whose last identifier runs to the end without a terminator yields the
// identifiers before it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::drivers {

std::vector<std::string> ParseIdList(std::span<const std::uint8_t> block);

/// Whether one identifier of the block equals `id`, ignoring letter case.
bool IdListContains(std::span<const std::uint8_t> block, std::string_view id);

}  // namespace tessel::drivers
