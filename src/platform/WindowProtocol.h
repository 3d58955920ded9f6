#pragma once
/// The bytes that carry a window message from one process to another through the window
/// directory: one request per connection, and for sent messages one reply.
///
/// Request (little-endian): "TWM1", kind (1 posted, 2 sent), flags (1 = give up if the receiver
/// is hung), target window, message, wParam (8), lParam (8), dwData (8), payload length (4),
/// payload (WM_COPYDATA bytes). Reply: "TWR1", status, result (8).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessel::platform {

inline constexpr std::size_t kWindowRequestHeaderSize = 48;
inline constexpr std::size_t kWindowReplySize = 16;

enum class WindowRequestKind : std::uint32_t { Post = 1, Send = 2 };
inline constexpr std::uint32_t kWindowRequestAbortIfHung = 1;

enum class WindowReplyStatus : std::uint32_t { Handled = 0, NoWindow = 1, Hung = 2 };

struct WindowRequest {
    WindowRequestKind kind = WindowRequestKind::Post;
    std::uint32_t flags = 0;
    std::uint32_t window = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::uint64_t dwData = 0;
    std::vector<std::uint8_t> payload;
};

struct WindowReply {
    WindowReplyStatus status = WindowReplyStatus::Handled;
    std::int64_t result = 0;
};

std::vector<std::uint8_t> EncodeWindowRequest(const WindowRequest& request);
/// Nothing for a short, foreign or inconsistent request (the payload length must match exactly).
std::optional<WindowRequest> DecodeWindowRequest(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> EncodeWindowReply(const WindowReply& reply);
std::optional<WindowReply> DecodeWindowReply(std::span<const std::uint8_t> bytes);

}  // namespace tessel::platform
