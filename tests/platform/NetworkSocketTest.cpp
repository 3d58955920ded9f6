/*
 * Checks that OpenNetworkSocket opens a socket of the requested family and type with close-on-exec
 * set, and reads both back through getsockopt. It also checks that the function returns
 * kInvalidSocket when the system refuses the arguments.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/NetworkSocket.h"

namespace tessel::platform {
namespace {

TEST(NetworkSocket, OpensTheAskedSocketCloseOnExec) {
    struct Case {
        int family;
        int type;
        int protocol;
    };
    const Case cases[] = {{AF_INET, SOCK_STREAM, IPPROTO_TCP}, {AF_INET6, SOCK_STREAM, 0}, {AF_INET, SOCK_DGRAM, 0}};
    for (const auto& c : cases) {
        const NativeSocket socket = OpenNetworkSocket(c.family, c.type, c.protocol);
        if (socket == kInvalidSocket && c.family == AF_INET6) continue;  // a machine without IPv6
        ASSERT_NE(socket, kInvalidSocket) << c.family << " " << c.type;
        // FD_CLOEXEC keeps the socket from being passed on to programs that are exec'd.
        EXPECT_NE(::fcntl(socket, F_GETFD) & FD_CLOEXEC, 0);
        int type = 0;
        socklen_t length = sizeof type;
        ASSERT_EQ(::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length), 0);
        EXPECT_EQ(type, c.type);
        int domain = 0;
        length = sizeof domain;
        ASSERT_EQ(::getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &domain, &length), 0);
        EXPECT_EQ(domain, c.family);
        ::close(socket);
    }
}

TEST(NetworkSocket, RefusedSocketIsInvalid) {
    EXPECT_EQ(OpenNetworkSocket(-1, SOCK_STREAM, 0), kInvalidSocket);
    // A negative family and a stream socket with the UDP protocol are both refused by the system.
    EXPECT_EQ(OpenNetworkSocket(AF_INET, SOCK_STREAM, IPPROTO_UDP), kInvalidSocket);
}

}  // namespace
}  // namespace tessel::platform
