/*
 * Opens sockets for libcurl's socket callback, setting close-on-exec atomically through
 * SOCK_CLOEXEC in the type argument.
 */
#include "platform/NetworkSocket.h"

#include <sys/socket.h>

namespace tessel::platform {

NativeSocket OpenNetworkSocket(int family, int type, int protocol) {
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return fd < 0 ? kInvalidSocket : fd;
}

}  // namespace tessel::platform
