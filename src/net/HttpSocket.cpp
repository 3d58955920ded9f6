/*
 * Socket-opening callback for libcurl, built on platform::OpenNetworkSocket; a failed open is
 * reported back as CURL_SOCKET_BAD.
 */
#include "net/HttpSocket.h"

#include "platform/NetworkSocket.h"

namespace tessel {

curl_socket_t OpenHttpSocket(void* /*context*/, curlsocktype /*purpose*/, struct curl_sockaddr* address) {
    const platform::NativeSocket socket =
        platform::OpenNetworkSocket(address->family, address->socktype, address->protocol);
    return socket == platform::kInvalidSocket ? CURL_SOCKET_BAD : socket;
}

}  // namespace tessel
