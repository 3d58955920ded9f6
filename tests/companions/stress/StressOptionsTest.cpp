#include <gtest/gtest.h>

#include "StressOptions.h"

namespace tessel::stress {
namespace {

struct Case {
    std::vector<std::string> arguments;
    std::optional<StressOptions> options;  // nothing: refused
};

TEST(StressOptions, ModesAndTestOptions) {
    using M = StressMode;
    const Case cases[] = {
        {{"1"}, StressOptions{M::Graphics, {}, {}, {}}},
        {{"2"}, StressOptions{M::Processors, {}, {}, {}}},
        {{"1", "--frames", "3", "--save-frame", "/tmp/f.bmp"}, StressOptions{M::Graphics, 3, {}, "/tmp/f.bmp"}},
        {{"2", "--seconds", "1.5"}, StressOptions{M::Processors, {}, 1.5, {}}},
        {{}, std::nullopt},                          // the page always gives a mode
        {{"3"}, std::nullopt},                       // no third mode
        {{"--frames", "3"}, std::nullopt},           // the mode comes first
        {{"2", "--frames", "3"}, std::nullopt},      // no frames without the scene
        {{"1", "--frames", "0"}, std::nullopt},      // at least one frame
        {{"1", "--frames", "2x"}, std::nullopt},     // whole numbers only
        {{"1", "--seconds", "-1"}, std::nullopt},    // no negative time
        {{"1", "--seconds", "nan"}, std::nullopt},   // nor no time at all
        {{"1", "--seconds"}, std::nullopt},          // a value is needed
        {{"1", "--fullscreen", "0"}, std::nullopt},  // unknown options are not ignored
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        const ParsedStressOptions parsed = ParseStressArguments(c.arguments);
        EXPECT_EQ(parsed.options, c.options) << shown;
        EXPECT_EQ(parsed.error.empty(), c.options.has_value()) << shown << ": " << parsed.error;
    }
}

}  // namespace
}  // namespace tessel::stress
