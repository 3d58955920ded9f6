#include "monitor/AlarmSound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/ByteOrder.h"

namespace tessel {
namespace {

struct Tone {
    double frequency;  // 0: silence
    double seconds;
};

// Three rising and falling pairs, loud enough to notice, short enough not to annoy.
constexpr Tone kTones[] = {{880, 0.12}, {0, 0.04}, {660, 0.12}, {0, 0.08}, {880, 0.12}, {0, 0.04}, {660, 0.12}};
constexpr double kAmplitude = 0.45 * 32767;
// Each tone fades in and out over this long, so its edges do not click.
constexpr double kFadeSeconds = 0.006;

void AppendTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> SynthesizeAlarmWave() {
    std::vector<std::int16_t> samples;
    for (const Tone& tone : kTones) {
        const auto count = static_cast<std::size_t>(tone.seconds * kAlarmSampleRate);
        for (std::size_t i = 0; i < count; ++i) {
            if (tone.frequency == 0) {
                samples.push_back(0);
                continue;
            }
            const double time = static_cast<double>(i) / kAlarmSampleRate;
            const double edge = std::min(time, tone.seconds - time);
            const double envelope = std::min(1.0, edge / kFadeSeconds);
            const double value = std::sin(2 * std::numbers::pi * tone.frequency * time) * kAmplitude * envelope;
            samples.push_back(static_cast<std::int16_t>(std::lround(value)));
        }
    }

    const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> wave;
    wave.reserve(44 + dataSize);
    AppendTag(wave, "RIFF");
    AppendLe<std::uint32_t>(wave, 36 + dataSize);
    AppendTag(wave, "WAVE");
    AppendTag(wave, "fmt ");
    AppendLe<std::uint32_t>(wave, 16);
    AppendLe<std::uint16_t>(wave, 1);  // PCM
    AppendLe<std::uint16_t>(wave, 1);  // mono
    AppendLe<std::uint32_t>(wave, kAlarmSampleRate);
    AppendLe<std::uint32_t>(wave, kAlarmSampleRate * 2);  // bytes per second
    AppendLe<std::uint16_t>(wave, 2);                     // bytes per frame
    AppendLe<std::uint16_t>(wave, 16);                    // bits per sample
    AppendTag(wave, "data");
    AppendLe<std::uint32_t>(wave, dataSize);
    for (const std::int16_t sample : samples) AppendLe<std::uint16_t>(wave, static_cast<std::uint16_t>(sample));
    return wave;
}

}  // namespace tessel
