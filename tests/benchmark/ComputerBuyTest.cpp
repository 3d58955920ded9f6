// The buying guide page's addresses and its loading, loaded and failed states.
#include "benchmark/ComputerBuy.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(ComputerBuy, PathsAndCaptionsFollowTheChannel) {
    struct Case {
        const char* channel;
        ComputerBuyTab tab;
        const char* path;
        const char* caption;
    };
    const Case cases[] = {
        {"", ComputerBuyTab::Desktop, "/online/desk.php", "台式机"},
        {"", ComputerBuyTab::Notebook, "/online/notebook.php", "笔记本"},
        {"oem", ComputerBuyTab::Desktop, "/online/desk.php", "台式机"},
        {"zur", ComputerBuyTab::Desktop, "/online/zur_mobile.html", "手机"},
        {"xzur2", ComputerBuyTab::Notebook, "/online/zur_note.html", "笔记本"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputerBuyPath(c.tab, c.channel), c.path) << c.channel;
        EXPECT_EQ(ComputerBuyCaption(c.tab, c.channel), c.caption) << c.channel;
    }
}

TEST(ComputerBuy, OnlyWebAddressesOpenInTheSystemBrowser) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"http://127.0.0.1:18090/online/item.php?id=3", true},
        {"HTTPS://example.org/", true},
        {"  https://example.org/a ", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/online/desk.php", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(OpensInSystemBrowser(c.url), c.opens) << c.url;
}

TEST(ComputerBuy, StatesFollowTheNavigations) {
    ComputerBuyModel model("http://h:1/", "");
    const std::string notebook = "http://h:1/online/notebook.php";
    const std::string desktop = "http://h:1/online/desk.php";

    auto first = model.Select(ComputerBuyTab::Notebook);
    ASSERT_TRUE(first.navigate);
    EXPECT_EQ(*first.navigate, notebook);
    model.NavigationStarted(ComputerBuyTab::Notebook, notebook);
    EXPECT_EQ(model.State(), ComputerBuyState::Loading);
    EXPECT_FALSE(model.TabsEnabled());
    model.DocumentCompleted(ComputerBuyTab::Notebook, notebook, " " + notebook + "\n");
    EXPECT_EQ(model.State(), ComputerBuyState::Loaded);
    EXPECT_TRUE(model.TabsEnabled());
    EXPECT_TRUE(model.Loaded(ComputerBuyTab::Notebook));

    // The other tab loads its own page and fails.
    auto second = model.Select(ComputerBuyTab::Desktop);
    ASSERT_TRUE(second.navigate);
    EXPECT_EQ(*second.navigate, desktop);
    model.NavigationStarted(ComputerBuyTab::Desktop, desktop);
    model.NavigationFailed(ComputerBuyTab::Desktop);
    EXPECT_EQ(model.State(), ComputerBuyState::Failed);
    EXPECT_EQ(model.Retry(), desktop);

    // A document that reports another location than the one that completed (a redirect to a
    // portal's login page, say) is a failure too.
    model.NavigationStarted(ComputerBuyTab::Desktop, desktop);
    model.DocumentCompleted(ComputerBuyTab::Desktop, desktop, "http://portal.example/login");
    EXPECT_EQ(model.State(), ComputerBuyState::Failed);
    EXPECT_FALSE(model.Loaded(ComputerBuyTab::Desktop));

    // Back to the loaded tab: shown at once, no navigation.
    auto back = model.Select(ComputerBuyTab::Notebook);
    EXPECT_FALSE(back.navigate);
    EXPECT_EQ(model.State(), ComputerBuyState::Loaded);

    // A late ending of the other tab's browser does not change what the current tab shows.
    model.NavigationFailed(ComputerBuyTab::Desktop);
    EXPECT_EQ(model.State(), ComputerBuyState::Loaded);
}

}  // namespace
}  // namespace tessel
