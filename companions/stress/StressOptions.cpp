/*
 * Turns the words after the program's name into StressOptions. The first word must pick the mode.
 * After it, each option name must be followed by its value. The first problem stops parsing and
 * returns a message with no options.
 */
#include "StressOptions.h"

#include <charconv>
#include <cmath>

namespace tessel::stress {
namespace {

// Every refusal carries no options, so callers test `options` rather than `error`.
ParsedStressOptions Refuse(std::string error) {
    return {std::nullopt, std::move(error)};
}

// Only a whole-text base-10 integer above 0 passes. "12" gives 12, while "12x", "0", "-3", "+5"
// and values past int's range give nothing.
std::optional<int> PositiveInt(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

std::optional<double> PositiveSeconds(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads "inf" and "nan", which isfinite rejects. Out-of-range text such as "1e400"
    // fails with an error.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// The mode must come first: "2 --seconds 30" runs the processor load for 30 seconds, while
// "--seconds 30 2" is refused as an unknown mode. A repeated option keeps its last value.
ParsedStressOptions ParseStressArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return Refuse("no mode given");
    StressOptions options;
    if (arguments[0] == "1") {
        options.mode = StressMode::Graphics;
    } else if (arguments[0] == "2") {
        options.mode = StressMode::Processors;
    } else {
        return Refuse("unknown mode \"" + arguments[0] + "\"");
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name != "--frames" && name != "--seconds" && name != "--save-frame") {
            return Refuse("unknown option \"" + name + "\"");
        }
        if (i + 1 >= arguments.size()) return Refuse(name + " needs a value");
        // The value is consumed here, so the loop's own ++i lands on the next option name.
        const std::string& value = arguments[++i];
        if (name == "--frames") {
            // The mode is already fixed by now, so "2 --frames 5" is refused.
            if (options.mode != StressMode::Graphics) return Refuse("--frames is for the graphics scene (mode 1)");
            options.frames = PositiveInt(value);
            if (!options.frames) return Refuse("--frames takes a whole number above 0");
        } else if (name == "--seconds") {
            options.seconds = PositiveSeconds(value);
            if (!options.seconds) return Refuse("--seconds takes a number above 0");
        } else {
            // The file's extension is not checked here.
            options.saveFrame = value;
        }
    }
    return {options, {}};
}

}  // namespace tessel::stress
