/*
 * Writes category-tagged diagnostic lines to stderr or to a replaceable sink, filtered by a
 * selection read once from TESSEL_DEBUG or set by Configure. The selection, sink and process tag
 * share one mutex-guarded State. The atomic g_mode lets Enabled return without locking when
 * nothing is selected. The first call to Enabled reads the environment unless Configure has
 * already set a mode.
 */
#include "base/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace tessel::log {
namespace {

// Every field is read and written only while mutex is held.
struct State {
    std::mutex mutex;
    std::set<std::string, std::less<>> categories;
    bool all = false;
    std::function<void(std::string_view)> sink;
    std::string processTag;
};

State& GetState() {
    static State state;
    return state;
}

// 0 = not read yet, 1 = nothing enabled, 2 = something enabled.
std::atomic<int> g_mode{0};

// Splits on commas and trims spaces: " link , pipe,," selects link and pipe, and "all" or "1"
// anywhere selects every category. An empty selection clears everything and sets the mode to 1.
void ApplySelection(State& state, std::string_view selection) {
    state.categories.clear();
    state.all = false;
    while (!selection.empty()) {
        const auto comma = selection.find(',');
        std::string_view word = selection.substr(0, comma);
        while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
        while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
        if (word == "all" || word == "1") {
            state.all = true;
        } else if (!word.empty()) {
            state.categories.emplace(word);
        }
        if (comma == std::string_view::npos) break;
        selection.remove_prefix(comma + 1);
    }
    // Stored after the set is filled, so a caller that sees mode 2 finds the categories once it
    // takes the lock.
    g_mode.store(state.all || !state.categories.empty() ? 2 : 1);
}

void EnsureConfigured() {
    if (g_mode.load(std::memory_order_acquire) != 0) return;
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    // Checked again under the lock so two threads starting together read the environment once, and
    // a mode that Configure already set is not overwritten.
    if (g_mode.load() != 0) return;
    const char* selection = std::getenv("TESSEL_DEBUG");
    ApplySelection(state, selection ? selection : "");
}

}  // namespace

bool Enabled(std::string_view category) {
    EnsureConfigured();
    if (g_mode.load(std::memory_order_acquire) != 2) return false;
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    return state.all || state.categories.find(category) != state.categories.end();
}

void Write(std::string_view category, std::string_view text) {
    // Time of day in UTC: the log never depends on the machine's time zone or locale.
    const auto now = std::chrono::system_clock::now();
    // Subtracting the time floored to whole days of system_clock leaves the time since UTC
    // midnight.
    const auto sinceMidnight = now - std::chrono::floor<std::chrono::days>(now);
    const std::chrono::hh_mm_ss clock(std::chrono::duration_cast<std::chrono::milliseconds>(sinceMidnight));
    // A hash of the thread id cut to at most five digits, not an operating-system thread number;
    // two threads can share it.
    const auto tid = std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000;

    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d.%03d ", static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                  static_cast<int>(clock.subseconds().count()));
    std::string line = "tessel[";
    line.append(category).append("] ").append(prefix);

    State& state = GetState();
    std::lock_guard lock(state.mutex);
    line.append(state.processTag).append("/").append(std::to_string(tid)).append(" ").append(text);
    // The sink runs with the mutex held, so it must not write to this log itself; it receives the
    // line without a trailing newline.
    if (state.sink) {
        state.sink(line);
        return;
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Configure(std::string_view selection) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    ApplySelection(state, selection);
}

void SetProcessTag(std::string_view tag) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.processTag = tag;
}

void SetSink(std::function<void(std::string_view line)> sink) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.sink = std::move(sink);
}

}  // namespace tessel::log
