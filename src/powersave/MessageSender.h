#pragma once
// Who may send the messages that end power saving or away mode.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/MessageLoop.h"

namespace tessel {

/// The real uid of a process, nothing when it cannot be read (ProcessUserId in the program).
using ProcessOwnerLookup = std::function<std::optional<std::uint32_t>(int pid)>;

/// True for a message of this process, or of a process of this user that still runs; a message
/// whose sender cannot be told is refused. `owner` and `self` default to /proc and getuid.
bool FromThisUser(const platform::WindowMessage& message, const ProcessOwnerLookup& owner = {},
                  std::optional<std::uint32_t> self = std::nullopt);

}  // namespace tessel
