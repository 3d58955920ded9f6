/*
 * Keeps an event shared between processes in a small mapped file holding a NamedEventState. Create
 * and Open map that file under the runtime "event" folder and accept it only when its header
 * checks out. Set, Reset and Wait then work in place on its signalled word, using atomics and
 * shared futexes. A manual-reset event stays signalled until Reset and wakes every sleeper. An
 * auto-reset event is consumed by the one Wait whose compare-exchange turns it from 1 to 0.
 */
#include "platform/NamedEvent.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <ctime>

#include "base/Log.h"
#include "platform/RuntimeRoot.h"

namespace tessel::platform {
namespace {

using Word = std::atomic_ref<std::uint32_t>;
// The words live in memory that several processes map, so the atomics must not fall back on a lock
// held inside one process, and they must work on plain uint32_t fields at their natural alignment.
static_assert(Word::is_always_lock_free && Word::required_alignment <= alignof(std::uint32_t));

// Shared futexes (no FUTEX_PRIVATE_FLAG): the kernel keys them by file and offset, so they work
// between processes that map the same file.
long FutexWait(std::uint32_t* word, std::uint32_t expected, const timespec* relativeTimeout) {
    // Returns 0 when woken, or -1 with errno set: EAGAIN when the word no longer equals `expected`
    // at the moment of the call, ETIMEDOUT, or EINTR.
    return ::syscall(SYS_futex, word, FUTEX_WAIT, expected, relativeTimeout, nullptr, 0);
}

// INT_MAX wakes every sleeper on the word, and 1 wakes at most one.
void FutexWake(std::uint32_t* word, int count) {
    ::syscall(SYS_futex, word, FUTEX_WAKE, count, nullptr, nullptr, 0);
}

// Turns away a file that exists under the name but was not laid out by Create. A manualReset other
// than 0 or 1 fails here because ManualReset compares it with 1.
bool Valid(const FileMapping& mapping) {
    NamedEventState state{};
    std::memcpy(&state, mapping.View().data(), sizeof(state));
    return state.magic == kNamedEventMagic && state.manualReset <= 1;
}

}  // namespace

// The initializer fills the header with the magic, both flags as 0 or 1, and a last field of 0.
// Valid then checks the mapping whether it was created or opened.
std::pair<std::unique_ptr<NamedEvent>, NamedEvent::Result> NamedEvent::Create(std::string_view name, bool manualReset,
                                                                              bool initialState) {
    const auto path = RuntimeObjectPath("event", name);
    if (!path) return {nullptr, Result::Failed};
    auto [mapping, result] = FileMapping::CreateAt(*path, sizeof(NamedEventState), [&](std::span<std::uint8_t> view) {
        const NamedEventState state{kNamedEventMagic, manualReset ? 1u : 0u, initialState ? 1u : 0u, 0};
        std::memcpy(view.data(), &state, sizeof(state));
    });
    if (!mapping) return {nullptr, Result::Failed};
    if (!Valid(*mapping)) {
        TESSEL_TRACE("platform", "refusing " << *path << ": not an event");
        return {nullptr, Result::Failed};
    }
    // The FileMapping outcome decides between Created and AlreadyExists.
    const bool created = result == FileMapping::Result::Created;
    TESSEL_TRACE("platform", (created ? "created event " : "opened event ") << *path);
    return {std::unique_ptr<NamedEvent>(new NamedEvent(std::move(mapping))),
            created ? Result::Created : Result::AlreadyExists};
}

std::unique_ptr<NamedEvent> NamedEvent::Open(std::string_view name) {
    const auto path = RuntimeObjectPath("event", name);
    if (!path) return nullptr;
    auto mapping = FileMapping::OpenAt(*path, sizeof(NamedEventState));
    if (!mapping || !Valid(*mapping)) return nullptr;
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(mapping)));
}

// Refers into the shared view, so it stays valid only while m_mapping lives.
NamedEventState& NamedEvent::State() const {
    return *reinterpret_cast<NamedEventState*>(m_mapping->View().data());
}

// The flag is read atomically because another process writes the same memory.
bool NamedEvent::ManualReset() const {
    return Word(State().manualReset).load() == 1;
}

void NamedEvent::Set() {
    auto& state = State();
    Word signalled(state.signalled);
    // Manual reset stores 1 and wakes every sleeper. Auto reset uses exchange so that only a
    // 0-to-1 change wakes anyone: a second Set on an already signalled event wakes nobody.
    if (ManualReset()) {
        signalled.store(1);
        FutexWake(&state.signalled, INT_MAX);
    } else if (signalled.exchange(1) == 0) {
        // One waiter takes the signal; should a newcomer take it first, the woken one waits again.
        FutexWake(&state.signalled, 1);
    }
}

// Clearing the word wakes no one, and sleepers keep sleeping until a Set.
void NamedEvent::Reset() {
    Word(State().signalled).store(0);
}

NamedEvent::WaitResult NamedEvent::Wait(std::optional<std::chrono::milliseconds> timeout) {
    using Clock = std::chrono::steady_clock;
    auto& state = State();
    Word signalled(state.signalled);
    const bool manualReset = ManualReset();
    // A negative time-out is clamped to 0, so Wait(-5 ms) checks once and returns TimedOut.
    // Without a time-out, `end` is computed but never read.
    const auto end =
        Clock::now() + std::max(timeout.value_or(std::chrono::milliseconds(0)), std::chrono::milliseconds(0));
    for (;;) {
        if (manualReset) {
            if (signalled.load() == 1) return WaitResult::Signalled;
        } else {
            std::uint32_t expected = 1;
            // The compare-exchange from 1 to 0 lets only one waiter consume an auto-reset signal.
            if (signalled.compare_exchange_strong(expected, 0)) return WaitResult::Signalled;
        }
        timespec relative{};
        const timespec* limit = nullptr;
        if (timeout) {
            // The time left is recomputed on every pass, so wake-ups that find nothing do not
            // stretch the total wait. For example, 1500 ms left gives tv_sec 1 and tv_nsec
            // 500000000.
            const auto left = end - Clock::now();
            if (left <= Clock::duration::zero()) return WaitResult::TimedOut;
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            relative.tv_sec = static_cast<time_t>(seconds.count());
            relative.tv_nsec = static_cast<long>(std::chrono::nanoseconds(left - seconds).count());
            limit = &relative;
        }
        // Sleeps only while the word is still 0, so a Set between the check and here is not lost.
        if (FutexWait(&state.signalled, 0, limit) != 0 && errno != EAGAIN && errno != EINTR && errno != ETIMEDOUT) {
            // EAGAIN, EINTR and ETIMEDOUT only loop back to check the word and the clock again;
            // any other errno ends the wait.
            TESSEL_TRACE("platform", "futex wait failed: errno " << errno);
            return WaitResult::Failed;
        }
    }
}

}  // namespace tessel::platform
