/*
 * SOCK_CLOEXEC sets close-on-exec within the socket call itself; a negative descriptor becomes
 * CURL_SOCKET_BAD for libcurl.
 */
#include "net/HttpSocket.h"

#include <sys/socket.h>

namespace tessel {

curl_socket_t OpenHttpSocket(void* /*context*/, curlsocktype /*purpose*/, struct curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

}  // namespace tessel
