/*
 * Decides whether a window message may be acted on by comparing the real uid of its sender process
 * with this process's user.
 */
#include "powersave/MessageSender.h"

#include "base/Log.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"

namespace tessel {

bool FromThisUser(const platform::WindowMessage& message, const ProcessOwnerLookup& owner,
                  std::optional<std::uint32_t> self) {
    // A sender pid of 0 counts as this process's own message and is accepted without any lookup.
    if (message.senderPid == 0) return true;
    const std::uint32_t user = self.value_or(platform::CurrentUserId());
    const auto sender = owner ? owner(message.senderPid) : platform::ProcessUserId(message.senderPid);
    if (sender && *sender == user) return true;
    TESSEL_TRACE("messages",
                 "message " << message.message << " from process " << message.senderPid << " of another user refused");
    return false;
}

}  // namespace tessel
