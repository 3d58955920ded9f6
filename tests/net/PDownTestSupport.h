#pragma once
// Shared pieces of the download engine's tests: a recorder of engine notifications, a stand-in
// for the GUI thread's message queue (the test thread drains it), and file helpers.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace tessel::test {

using namespace std::chrono_literals;

/// Events the engine sent for one context, in order.
class EngineEvents {
public:
    static void Notify(int event, int, void* context) { static_cast<EngineEvents*>(context)->Add(event); }

    void Add(int event) {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        }
        m_changed.notify_all();
    }
    /// Waits until `event` has arrived `count` times in all; false when it did not within the limit.
    bool WaitFor(int event, int count = 1, std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return CountLocked(event) >= count; });
    }
    std::vector<int> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    int CountLocked(int event) const { return static_cast<int>(std::count(m_events.begin(), m_events.end(), event)); }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_events;
};

/// A gate a server's handler waits at until the test opens it (or the limit passes); opening before
/// anyone waits is kept, so no opening is lost.
class Gate {
public:
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void Wait(std::chrono::milliseconds limit = 60s) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

/// Calls posted "to the GUI thread", run by the test thread when it drains the queue.
class GuiQueue {
public:
    std::function<void(std::function<void()>)> Poster() {
        return [this](std::function<void()> call) {
            {
                std::lock_guard lock(m_mutex);
                m_calls.push_back(std::move(call));
            }
            m_changed.notify_all();
        };
    }
    /// Runs posted calls until `done` holds (asked again at least every 10 ms, for conditions no
    /// call changes); false when it did not within the limit.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_for(lock, 10ms, [&] { return !m_calls.empty(); })) continue;
            auto call = std::move(m_calls.front());
            m_calls.pop_front();
            lock.unlock();
            call();
        }
        return true;
    }
    /// Runs whatever is queued now.
    void RunPending() {
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(m_mutex);
                if (m_calls.empty()) return;
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
            call();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_calls;
};

inline std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

}  // namespace tessel::test
