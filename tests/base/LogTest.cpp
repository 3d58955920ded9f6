/*
 * Tests category-filtered trace logging. The fixture captures each emitted line through a sink,
 * then resets the sink and the configuration to empty so no later test writes or selects anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Log.h"

namespace tessel {
namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::SetSink([this](std::string_view line) { m_lines.emplace_back(line); });
    }
    void TearDown() override {
        log::SetSink({});
        log::Configure("");
    }
    std::vector<std::string> m_lines;
};

TEST_F(LogTest, OnlySelectedCategoriesWrite) {
    // The categories form a comma list that may hold blanks. "pipe" is not in it, so its line is
    // dropped.
    log::Configure("link, messages");
    TESSEL_TRACE("link", "state " << 2);
    TESSEL_TRACE("pipe", "not selected");
    TESSEL_TRACE("messages", "post 0x" << std::hex << 0x499);
    ASSERT_EQ(m_lines.size(), 2u);
    // rfind at position 0 checks that the line starts with the category prefix.
    EXPECT_EQ(m_lines[0].rfind("tessel[link] ", 0), 0u);
    EXPECT_NE(m_lines[0].find(" state 2"), std::string::npos);
    EXPECT_NE(m_lines[1].find("post 0x499"), std::string::npos);
}

TEST_F(LogTest, AllSelectsEverythingAndEmptySelectsNothing) {
    log::Configure("all");
    EXPECT_TRUE(log::Enabled("records"));
    log::Configure("");
    int evaluated = 0;
    // The comma expression would increment the counter if the message were ever formatted.
    TESSEL_TRACE("records", (++evaluated, "x"));
    EXPECT_EQ(evaluated, 0);  // a disabled line costs no formatting
    EXPECT_TRUE(m_lines.empty());
}

}  // namespace
}  // namespace tessel
