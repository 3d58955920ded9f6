/*
 * Checks HandOverToRunningInstance, which finds an existing main window through a WindowDirectory
 * and posts messages to it. The fixture records each post in m_posted instead of delivering it,
 * and reports success. Windows of class TFormMain with different captions show which caption is
 * found first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/InstanceHandOver.h"
#include "platform/MessageLoop.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

struct Posted {
    platform::WindowHandle window;
    std::uint32_t message;
    std::uint64_t wParam;
    bool operator==(const Posted&) const = default;
};

class InstanceHandOverTest : public ::testing::Test {
protected:
    // Parses the arguments as a second start would, then hands them over. The result says whether
    // a running instance was found and sent posts.
    bool HandOver(const std::vector<std::string>& arguments) {
        return HandOverToRunningInstance(m_directory, ParseStartupArguments(arguments),
                                         [&](platform::WindowHandle w, std::uint32_t m, std::uint64_t p) {
                                             m_posted.push_back({w, m, p});
                                             return true;
                                         });
    }
    test::ScopedRuntimeRoot m_root;
    platform::MessageLoop m_loop;
    // Declared after m_loop because members are built in declaration order and the directory takes
    // the loop.
    platform::WindowDirectory m_directory{m_loop};
    std::vector<Posted> m_posted;
};

TEST_F(InstanceHandOverTest, RestoresThenOpensTheNamedPage) {
    const auto window =
        m_directory.CreateWindow("TFormMain", MainWindowCaption(), [](platform::WindowMessage&) { return 0; });
    EXPECT_TRUE(HandOver({"/PAGE=P_WDJC"}));
    EXPECT_EQ(m_posted, (std::vector<Posted>{{window, 0x495, 0}, {window, 0x4A2, 1}}));

    m_posted.clear();
    EXPECT_TRUE(HandOver({"/page=p_unknown"}));  // an unknown page only restores
    EXPECT_EQ(m_posted, (std::vector<Posted>{{window, 0x495, 0}}));

    m_posted.clear();
    // When -splash is present, nothing is posted and false is returned, whatever page is named.
    EXPECT_FALSE(HandOver({"-splash", "/page=p_qdgl"}));  // a splash start never activates the instance
    EXPECT_TRUE(m_posted.empty());
}

TEST_F(InstanceHandOverTest, CaptionsAreTriedInOrder) {
    const auto old = m_directory.CreateWindow("TFormMain", "Veltor", [](platform::WindowMessage&) { return 0; });
    const auto beta = m_directory.CreateWindow("TFormMain", "Tessel beta", [](platform::WindowMessage&) { return 0; });
    EXPECT_TRUE(HandOver({"/page=p_qdgl"}));
    // With both windows present, the beta caption is found. Once it is destroyed the older caption
    // is used, and with no page only the restore is posted.
    EXPECT_EQ(m_posted, (std::vector<Posted>{{beta, 0x495, 0}, {beta, 0x4A2, 6}}));
    m_directory.DestroyWindow(beta);
    m_posted.clear();
    EXPECT_TRUE(HandOver({}));
    EXPECT_EQ(m_posted, (std::vector<Posted>{{old, 0x495, 0}}));
    m_directory.DestroyWindow(old);
    EXPECT_FALSE(HandOver({}));  // another user's instance: nothing to find
}

}  // namespace
}  // namespace tessel
