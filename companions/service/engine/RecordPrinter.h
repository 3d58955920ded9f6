#pragma once
// Records as people read them: the client prints every record the service sends this way.
#include <cstdint>
#include <span>
#include <string>

namespace tessel::service {

/// A heading line with the type, its name and size, then one indented line per field that is not
/// zero or empty ("    name: value"); table entries are numbered, empty ones left out.
std::string FormatRecord(std::int32_t type, std::span<const std::uint8_t> payload);

}  // namespace tessel::service
