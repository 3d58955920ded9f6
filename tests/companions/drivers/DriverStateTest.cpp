/*
 * Feeds DriverState::Parse a tab-separated text of bind, absent and restart lines, mixed with
 * malformed and unknown ones, and checks its three lookups plus the size limit.
 */
#include <gtest/gtest.h>

#include "DriverState.h"

namespace tessel::drivers {
namespace {

TEST(DriverState, ReadsBindingsAbsencesAndRestarts) {
    const auto state = DriverState::Parse(
        "bind\tPCI\\VEN_10EC&DEV_B822\\0000:03:00.0\trtw88_8822be\t6.1.0\r\n"
        "absent\tusb\\vid_18d1&pid_4ee7\\1-2\n"
        "restart\tHDAUDIO\\X\\1\n"
        "bind\tmissing-fields\n"
        "\n"
        "unknown\tPCI\\A\n"
        "absent\t\n");
    // The lookup ignores letter case: the bind line gives the id in upper case and the query uses
    // lower case. A bind line without module and version fields yields no binding.
    const BoundDriver* bound = state.Bound("pci\\ven_10ec&dev_b822\\0000:03:00.0");
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->module, "rtw88_8822be");
    EXPECT_EQ(bound->version, "6.1.0");
    EXPECT_EQ(state.Bound("missing-fields"), nullptr);
    EXPECT_TRUE(state.Absent("USB\\VID_18D1&PID_4EE7\\1-2"));
    // A line whose tag is not one of the three kinds does not mark its id absent.
    EXPECT_FALSE(state.Absent("PCI\\A"));
    EXPECT_TRUE(state.RestartPending("hdaudio\\x\\1"));
    // A text one byte longer than kMaxDriverStateBytes must give a state with nothing in it.
    EXPECT_FALSE(DriverState::Parse(std::string(kMaxDriverStateBytes + 1, 'a')).Absent("a"));
}

}  // namespace
}  // namespace tessel::drivers
