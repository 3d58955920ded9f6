#pragma once
/// Playing a sound file without waiting for it (what PlaySound with SND_ASYNC does).
///
/// On Linux a player program of the desktop plays the file: the first of "pw-play" (PipeWire),
/// "paplay" (PulseAudio) and "aplay" (ALSA) found in the folders of $PATH, started from an
/// argument array with its output discarded, and reaped when it ends. A machine without any of
/// them plays nothing and says so (NoPlayer); the caller goes on silently.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::platform {

enum class SoundResult {
    Started,   ///< the player runs
    NoPlayer,  ///< no player program on this machine
    NoFile,    ///< the sound file is missing or could not be written
    Failed     ///< the player could not be started
};

/// The command that plays `file` with the first player found in `searchPath` (a $PATH-style list
/// of folders); nothing when no player is there.
std::optional<std::vector<std::string>> SoundPlayerCommand(const std::filesystem::path& file,
                                                           std::string_view searchPath);

/// Starts playing a WAV file and returns at once.
SoundResult PlaySoundFile(const std::filesystem::path& file);

/// Plays a sound the program carries in memory (a resource): the bytes are written once to
/// R/sound/<name>.wav, then played as a file.
SoundResult PlaySoundBytes(std::string_view name, std::span<const std::uint8_t> wave);

}  // namespace tessel::platform
