#pragma once
// The console process driver: runs one console program (the debug bridge with one command's
// arguments) with its output on a pipe and collects that output up to a shell prompt, to the end
// of the output, or until it has been silent too long.
//
// Reading rules: a chunk whose text, trimmed of blanks, ends with ">", "#" or "$" is a prompt; a
// prompt followed by 500 ms without more output ends the read, while more output within those
// 500 ms is read on and examined in turn. Output that keeps coming without a prompt is collected
// until 30 s pass without any. A program that closes its output ends the read at once. The output
// is polled every 500 ms on the clock given, so tests step through the waits.
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "platform/ConsoleProcess.h"

namespace tessel {

class TCommandLine {
public:
    /// Starts a console program; the program uses platform::StartConsoleProcess.
    using Starter = std::function<platform::ConsoleStart(const std::vector<std::string>& arguments)>;

    static constexpr std::chrono::milliseconds kPollInterval{500};
    static constexpr std::chrono::milliseconds kSilenceLimit{30000};

    explicit TCommandLine(Clock& clock, Starter starter = {});
    ~TCommandLine();
    TCommandLine(const TCommandLine&) = delete;
    TCommandLine& operator=(const TCommandLine&) = delete;

    /// Starts `arguments`, ending a program started before. False (and Started() false) when the
    /// program cannot start; StartError() then says why.
    bool Start(const std::vector<std::string>& arguments);
    bool Started() const { return m_process != nullptr; }
    const std::string& StartError() const { return m_startError; }

    /// Collects output by the reading rules. Without a started program it answers empty text at
    /// once: the start failed, so nothing can come. Returns early when `stop` is requested.
    std::string ReadUntilPrompt(const std::stop_token& stop = {});
    /// Reads and drops whatever output is waiting.
    void Drain();
    /// Start followed by ReadUntilPrompt.
    std::string Run(const std::vector<std::string>& arguments, const std::stop_token& stop = {});

    /// Called with every chunk ReadUntilPrompt reads.
    std::function<void(std::string_view chunk)> onOutput;

    /// The chunk, trimmed of blanks, ends with ">", "#" or "$" (a blank chunk is no prompt).
    static bool EndsWithPrompt(std::string_view chunk);

private:
    Clock& m_clock;
    Starter m_starter;
    std::unique_ptr<platform::ConsoleProcess> m_process;
    std::string m_startError;
};

}  // namespace tessel
