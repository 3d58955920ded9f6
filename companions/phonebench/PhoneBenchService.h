#pragma once
// The benchmark that runs on the phone: it answers the program's line protocol and measures what
// a native program can measure there. The processor (integer and floating point) and memory items
// are the groups of the computer benchmark, in the same units, so phone and computer scores
// compare directly; storage ("rom") and the small record store ("db") are measured in the
// program's own folder; the screen item comes from the window manager's size and density. The
// external card and the 2D and 3D drawing tests need the phone's graphics stack and media
// permissions, which a program started from the debug shell does not have: they stay 0, which the
// program shows as not rated.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "phone/PhoneProtocol.h"

namespace tessel::phonebench {

/// The version this build answers to "VERSION"; the program replaces anything up to 24.
inline constexpr int kVersion = 25;

class PhoneBenchService {
public:
    /// `folder` is where the storage and record tests write (and remove) their files.
    explicit PhoneBenchService(std::filesystem::path folder);
    ~PhoneBenchService();

    /// The answer line (without its line end) to one command.
    std::string Answer(std::string_view command);
    /// True once "TERMINATE" was answered: the server ends.
    bool Terminated() const { return m_terminated.load(); }

    /// Runs a program on the phone and returns its output ("getprop", "wm"); replaceable in tests.
    std::function<std::string(const std::vector<std::string>& arguments)> runCommand;

private:
    void Bench();
    void SetScore(int id, std::int64_t value);
    void StopBench();
    std::string Information();
    std::int64_t StorageScore();
    std::int64_t RecordStoreScore();
    std::int64_t ScreenScore();

    std::filesystem::path m_folder;
    std::mutex m_mutex;
    PhoneScores m_scores;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_terminated{false};
    std::thread m_worker;
};

/// Runs `arguments` without a shell and returns what it printed (empty when it cannot start).
std::string RunProgram(const std::vector<std::string>& arguments);

}  // namespace tessel::phonebench
