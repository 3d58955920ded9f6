#pragma once
// The command line of Display3D.exe. The program starts it twice, with "1" (the graphics scene)
// and "2" (the processor load); the options after the mode are for tests and demonstrations:
//
//   --frames N       mode 1: render N frames, then end (exit code 0)
//   --seconds S      end after S seconds
//   --save-frame F   on the way out, save what the window shows to F (".png" or ".bmp")
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::stress {

enum class StressMode { Graphics = 1, Processors = 2 };

struct StressOptions {
    StressMode mode = StressMode::Graphics;
    std::optional<int> frames;
    std::optional<double> seconds;
    std::filesystem::path saveFrame;
    bool operator==(const StressOptions&) const = default;
};

/// The options, or `error` saying what is wrong with them.
struct ParsedStressOptions {
    std::optional<StressOptions> options;
    std::string error;
};

inline constexpr std::string_view kStressUsage =
    "usage: Display3D.exe 1|2 [--frames N] [--seconds S] [--save-frame FILE]\n"
    "  1: the graphics scene (full screen), 2: a load on every processor";

/// Reads the arguments after the program's own name.
ParsedStressOptions ParseStressArguments(const std::vector<std::string>& arguments);

}  // namespace tessel::stress
