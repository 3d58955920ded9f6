#pragma once
/// One-line requests to a server on this machine's loopback address: connect to 127.0.0.1 on a TCP
/// port, send a line, receive one line, disconnect. The phone page reaches the benchmark on the
/// phone this way through the debug bridge's forwarded port.
///
/// The socket is close-on-exec; sends never raise SIGPIPE. Every step (connect, send, receive)
/// is limited by the time-out.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::platform {

/// Sends `line` followed by CR LF to 127.0.0.1:`port` and returns what came back up to and
/// including the first LF (or up to the end of the connection), at most `limit` bytes. Nothing when
/// the connection failed or nothing at all came back in time.
std::optional<std::string> RequestLoopbackLine(std::uint16_t port, std::string_view line,
                                               std::chrono::milliseconds timeout, std::size_t limit = 65536);

}  // namespace tessel::platform
