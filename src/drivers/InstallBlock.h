#pragma once
// The InstallDriver parameter block filled from a device and read back into one, and class GUIDs
// between their text ("4d36e972-e325-11ce-bfc1-08002be10318", braces or not) and 16-byte forms.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/Kestrix4Abi.h"
#include "drivers/THardwareData.h"

namespace tessel::drivers {

std::optional<std::array<std::uint8_t, 16>> GuidBytes(std::string_view text);
/// Lower-case text without braces; empty for an all-zero GUID.
std::string GuidText(const std::uint8_t (&bytes)[16]);

/// The block for installing `device`'s offered driver (texts cut to their fields).
InstallDriverBlock MakeInstallBlock(const THardwareData& device);
/// The device fields a block carries (texts decoded to UTF-8; every text ends within its field).
THardwareData ReadInstallBlock(const InstallDriverBlock& block);

}  // namespace tessel::drivers
