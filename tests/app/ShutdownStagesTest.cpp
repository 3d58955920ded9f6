#include "app/ShutdownStages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tessel {
namespace {

// An object whose end is written down, so the order of ends can be checked.
struct Part {
    Part(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    ~Part() { m_log.push_back("~" + m_name); }
    std::vector<std::string>& m_log;
    std::string m_name;
};

// Stages declared in the reverse of the shutdown order, as the program session declares them.
struct Owner {
    explicit Owner(std::vector<std::string>& log) {
        first.Reset(std::make_unique<Part>(log, "first"));
        second.Reset(std::make_unique<Part>(log, "second"));
        second.SetStopper([&log](Part&) { log.emplace_back("stop second"); });
        shutdown.SetHook([&log](std::string_view step) { log.push_back("before " + std::string(step)); });
    }
    ShutdownLog shutdown;
    ShutdownStage<Part> first{"first", shutdown};
    ShutdownStage<void> marker{"marker", shutdown};
    ShutdownStage<Part> second{"second", shutdown};
};

TEST(ShutdownStages, DestructionRunsTheStagesInReverseDeclarationOrder) {
    std::vector<std::string> log;
    { Owner owner(log); }
    EXPECT_EQ(log, (std::vector<std::string>{"before second", "stop second", "~second", "before marker", "before first",
                                             "~first"}));
}

TEST(ShutdownStages, CloseRunsTheSameOrderOnceAndEarlyStagesAreSkippedLater) {
    std::vector<std::string> log;
    Owner owner(log);
    // One stage may end early (the service link at the session end); the rest keep their order.
    owner.first.Release();
    EXPECT_FALSE(owner.first);
    owner.shutdown.ReleaseAll();
    EXPECT_EQ(owner.shutdown.Steps(), (std::vector<std::string>{"first", "second", "marker"}));
    const std::size_t ends = log.size();
    owner.shutdown.ReleaseAll();
    owner.second.Release();
    EXPECT_EQ(log.size(), ends) << "a released stage does nothing again";
    EXPECT_EQ(std::count(log.begin(), log.end(), "~second"), 1);
}

}  // namespace
}  // namespace tessel
