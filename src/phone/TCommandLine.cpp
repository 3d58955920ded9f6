/*
 * Runs one console program and gathers its output. Start replaces any earlier process and records
 * why a start failed. ReadUntilPrompt then polls the process on the given clock and passes each
 * chunk to onOutput. It stops at a prompt that stays quiet, at the end of the output, after 30 s
 * of silence, or on a stop.
 */
#include "phone/TCommandLine.h"

#include <optional>
#include <utility>

#include "base/Log.h"

namespace tessel {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

TCommandLine::TCommandLine(Clock& clock, Starter starter) : m_clock(clock), m_starter(std::move(starter)) {
    // An empty Starter falls back to the platform's console start.
    if (!m_starter) {
        m_starter = [](const std::vector<std::string>& arguments) { return platform::StartConsoleProcess(arguments); };
    }
}

TCommandLine::~TCommandLine() = default;

bool TCommandLine::Start(const std::vector<std::string>& arguments) {
    // The old process is dropped first, so a failed start leaves Started() false rather than
    // keeping the earlier program.
    m_process.reset();
    m_startError.clear();
    platform::ConsoleStart start = m_starter(arguments);
    m_process = std::move(start.process);
    // A failure without a message gets a generic text, so StartError is never empty after a failed
    // start.
    if (!m_process) m_startError = start.message.empty() ? "cannot start the program" : start.message;
    TESSEL_TRACE("phone", "console " << (arguments.size() > 1 ? arguments[1] : std::string()) << " "
                                     << (m_process ? "started" : m_startError));
    return m_process != nullptr;
}

bool TCommandLine::EndsWithPrompt(std::string_view chunk) {
    while (!chunk.empty() && IsBlank(chunk.back())) chunk.remove_suffix(1);
    if (chunk.empty()) return false;
    const char last = chunk.back();
    return last == '>' || last == '#' || last == '$';
}

std::string TCommandLine::ReadUntilPrompt(const std::stop_token& stop) {
    std::string result;
    if (!m_process) return result;
    // The silence timer starts when the read starts, not when the program started.
    auto lastOutput = m_clock.Now();
    std::optional<platform::ConsoleRead> carried;
    while (!stop.stop_requested()) {
        // A chunk read after a prompt is handled here as the next chunk, so it is counted toward
        // the output and passed to onOutput.
        platform::ConsoleRead read = carried ? std::move(*carried) : m_process->ReadAvailable();
        carried.reset();
        if (!read.bytes.empty()) {
            lastOutput = m_clock.Now();
            result += read.bytes;
            if (onOutput) onOutput(read.bytes);
            // A chunk that ends the output is not checked for a prompt; it is collected and then
            // ends the read below.
            if (!read.ended && EndsWithPrompt(read.bytes)) {
                // A prompt ends the read only when nothing follows it for a moment; what does
                // follow is the next chunk to examine.
                m_clock.WaitFor(kPollInterval, stop);
                platform::ConsoleRead next = m_process->ReadAvailable();
                if (next.bytes.empty()) break;
                carried = std::move(next);
                continue;
            }
        }
        if (read.ended) break;
        // Chunks without a prompt that arrive every 10 s keep the read going; a 30 s gap ends it.
        if (m_clock.Now() - lastOutput > kSilenceLimit) break;
        m_clock.WaitFor(kPollInterval, stop);
    }
    return result;
}

void TCommandLine::Drain() {
    if (!m_process) return;
    for (;;) {
        const platform::ConsoleRead read = m_process->ReadAvailable();
        // Drain stops at the first empty read, whether or not the program has ended.
        if (read.bytes.empty()) return;
    }
}

std::string TCommandLine::Run(const std::vector<std::string>& arguments, const std::stop_token& stop) {
    if (!Start(arguments)) return {};
    return ReadUntilPrompt(stop);
}

}  // namespace tessel
