#pragma once
/// Sockets for a network library that connects them itself: libcurl asks for every socket it needs
/// through a callback, and the callback opens it here.
///
/// A socket opened here is close-on-exec, so a program started from ours while a transfer runs
/// never inherits the connection. The family, type and protocol are the system's own numbers, passed
/// through as the library gives them (AF_INET, SOCK_STREAM, IPPROTO_TCP, …); the library owns and
/// closes the socket.

namespace tessel::platform {

/// The system's handle of a socket; here a file descriptor.
using NativeSocket = int;

/// What OpenNetworkSocket gives when the system refuses a socket.
inline constexpr NativeSocket kInvalidSocket = -1;

/// A new socket of `family`, `type` and `protocol`, close-on-exec; kInvalidSocket when the system
/// refuses one (an unknown family, no descriptors left).
NativeSocket OpenNetworkSocket(int family, int type, int protocol);

}  // namespace tessel::platform
