#pragma once
// The program's own "Alarm" sound: a short two-tone chime synthesised as a WAV file (16-bit PCM,
// mono), played when a temperature warning pops up and no sound file of the user's is configured.
#include <cstdint>
#include <vector>

namespace tessel {

inline constexpr std::uint32_t kAlarmSampleRate = 22050;

/// The whole WAV file: RIFF header, "fmt " and "data" chunks.
std::vector<std::uint8_t> SynthesizeAlarmWave();

}  // namespace tessel
