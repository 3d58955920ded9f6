/*
 * Closes a held descriptor before taking another; -1 holds none.
 */
#include "platform/UniqueFd.h"

#include <unistd.h>

namespace tessel::platform {

void UniqueFd::Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

}  // namespace tessel::platform
