#pragma once
// The sockets of the HTTP layer are opened close-on-exec, so a program the user starts from ours
// never inherits a connection. libcurl opens its sockets without that flag; it asks this function
// instead (as its socket-opening callback).
#include <curl/curl.h>

namespace tessel {

/// A CURLOPT_OPENSOCKETFUNCTION: opens the socket libcurl asks for, close-on-exec.
curl_socket_t OpenHttpSocket(void* context, curlsocktype purpose, struct curl_sockaddr* address);

}  // namespace tessel
