/*
 * Plays sound through an external player program. SoundPlayerCommand picks the player and builds
 * its argument list from a search path. PlaySoundFile checks the file, searches $PATH, spawns the
 * command with both outputs discarded and detaches the child. PlaySoundBytes first stores
 * in-memory bytes under the runtime folder's sound area, then plays that file.
 */
#include "platform/Sound.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "base/Log.h"
#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "platform/RuntimeRoot.h"

namespace tessel::platform {
namespace {

struct Player {
    const char* program;
    std::vector<std::string> options;
};

// Newest sound server first: each plays through whatever the desktop runs.
const Player kPlayers[] = {{"pw-play", {}}, {"paplay", {}}, {"aplay", {"-q"}}};

// A folder, or a file this process may not execute, is passed over, so the search goes on to the
// next folder.
bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::vector<std::string>> SoundPlayerCommand(const std::filesystem::path& file,
                                                           std::string_view searchPath) {
    // Players form the outer loop, so a pw-play anywhere on the path beats an aplay in an earlier
    // folder.
    for (const Player& player : kPlayers) {
        std::size_t start = 0;
        // Using `<=` lets the empty entry after a trailing ':' be visited. For "/usr/bin:/bin" the
        // entries are "/usr/bin" and "/bin"; after that, start is size + 1 and the loop ends.
        while (start <= searchPath.size()) {
            const std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
            const std::string_view folder = searchPath.substr(start, end - start);
            start = end + 1;
            // An empty entry means the working folder: never run a player from there.
            if (folder.empty() || folder.front() != '/') continue;
            const std::filesystem::path candidate = std::filesystem::path(folder) / player.program;
            if (!IsExecutableFile(candidate)) continue;
            // E.g. {"/usr/bin/aplay", "-q", file}.
            std::vector<std::string> command{candidate.string()};
            command.insert(command.end(), player.options.begin(), player.options.end());
            command.push_back(file.string());
            return command;
        }
    }
    return std::nullopt;
}

SoundResult PlaySoundFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return SoundResult::NoFile;
    const char* path = std::getenv("PATH");
    // Without $PATH, only /usr/bin and /bin are searched.
    const auto command = SoundPlayerCommand(file, path ? path : "/usr/bin:/bin");
    if (!command) {
        TESSEL_TRACE("sound", "no sound player (pw-play, paplay, aplay) found: " << file.string() << " not played");
        return SoundResult::NoPlayer;
    }
    SpawnOptions options;
    options.output = OutputMode::Discard;
    options.error = OutputMode::Discard;
    SpawnResult started = Spawn(*command, options);
    if (!started) {
        TESSEL_TRACE("sound", started.message);
        return SoundResult::Failed;
    }
    TESSEL_TRACE("sound", "playing " << file.string() << " with " << command->front());
    // Dropping the child hands it to the reaper: the sound plays on without us waiting.
    started.child->Detach();
    return SoundResult::Started;
}

SoundResult PlaySoundBytes(std::string_view name, std::span<const std::uint8_t> wave) {
    const auto file = RuntimeObjectPath("sound", std::string(name) + ".wav");
    if (!file) return SoundResult::NoFile;
    const std::string content(wave.begin(), wave.end());
    const bool written =
        UpdateFileLocked(*file, [&](const std::optional<std::string>& old) -> std::optional<std::string> {
            if (old && *old == content) return std::nullopt;
            return content;
        });
    if (!written) return SoundResult::NoFile;
    return PlaySoundFile(*file);
}

}  // namespace tessel::platform
