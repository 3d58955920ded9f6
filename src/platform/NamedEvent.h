#pragma once
/// An event that processes find by name and wait on (a named Win32 event).
///
/// The event `NAME` is a small shared file R/event/NAME (mode 0600) mapped in every process that
/// has it open; "Global\" and "Local\" prefixes are ignored. Its layout is NamedEventState below.
/// Waiters sleep on the `signalled` word with a shared futex, so Set in one process wakes Wait in
/// another. The file lives as a FileMapping does: while some live process has the event open.
///
/// A manual-reset event, once Set, releases every waiter until Reset. An auto-reset event
/// releases one waiter per Set and is non-signalled again as that waiter returns; Set on an
/// event that is already signalled changes nothing.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/FileMapping.h"

namespace tessel::platform {

/// The whole file of a named event, in the byte order of this machine (it never leaves it).
struct NamedEventState {
    std::uint32_t magic;        // kNamedEventMagic: the file is an event of this layout
    std::uint32_t manualReset;  // 1 for a manual-reset event, 0 for auto-reset; fixed at creation
    std::uint32_t signalled;    // 1 while signalled; the futex word waiters sleep on
    std::uint32_t reserved;
};
static_assert(sizeof(NamedEventState) == 16 && std::is_standard_layout_v<NamedEventState>);
inline constexpr std::uint32_t kNamedEventMagic = 0x54455654;  // "TEVT"

class NamedEvent {
public:
    enum class Result { Created, AlreadyExists, Failed };
    enum class WaitResult { Signalled, TimedOut, Failed };

    /// Makes the event, or opens the existing one (AlreadyExists), which keeps its own kind and
    /// state: `manualReset` and `initialState` apply only to a new event.
    static std::pair<std::unique_ptr<NamedEvent>, Result> Create(std::string_view name, bool manualReset,
                                                                 bool initialState);
    /// Opens an existing event; nothing when there is none.
    static std::unique_ptr<NamedEvent> Open(std::string_view name);

    void Set();
    void Reset();
    /// Waits up to `timeout` (forever without one) until the event is signalled; an auto-reset
    /// event is reset by the Wait that takes the signal.
    WaitResult Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    bool ManualReset() const;

private:
    explicit NamedEvent(std::unique_ptr<FileMapping> mapping) : m_mapping(std::move(mapping)) {}
    NamedEventState& State() const;

    std::unique_ptr<FileMapping> m_mapping;
};

}  // namespace tessel::platform
