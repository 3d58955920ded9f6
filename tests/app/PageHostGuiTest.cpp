/*
 * Checks PageHost against a real widget tree, with tabs in a horizontal layout and pages in a
 * stacked widget. A counting factory shows that each page is built at most once. The page added
 * with true is built at once, and the others are built on their first successful selection.
 * Selection is refused while GlobalState::busy is set, while the tabs are disabled, for a tab
 * without a factory, and for an index that names no page.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>

#include "app/gui/PageHost.h"
#include "core/GlobalState.h"
#include "support/QtTestApplication.h"
#include "ui/TKXSwitchButton.h"

namespace tessel {
namespace {

class PageHostGui : public test::QtApplicationSuite {};

TEST_F(PageHostGui, PagesAreMadeOnFirstSelectionAndSwitchingIsRefusedWhileBusyOrLocked) {
    GlobalState state;
    QWidget window;
    auto* tabs = new QHBoxLayout(&window);
    auto* stack = new QStackedWidget(&window);
    PageHost host(state, tabs, stack);
    int made = 0;
    const auto factory = [&made] {
        ++made;
        return new QLabel("page");
    };
    // made reaching 1 right after this call shows that passing true runs the factory inside
    // AddPage, before any Select.
    const int first = host.AddPage("一", factory, true);
    const int second = host.AddPage("二", factory, false);
    // A null factory gives a tab that can never open a page, and from the start it reports the
    // same state 5 that a disabled tab reports below.
    const int unbuilt = host.AddPage("三", nullptr, false);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(host.Page(second), nullptr);
    EXPECT_EQ(host.Tab(unbuilt)->State(), 5);

    ASSERT_TRUE(host.Select(first));
    EXPECT_EQ(host.Tab(first)->State(), 4);
    EXPECT_EQ(host.Tab(second)->State(), 0);

    // A benchmark runs: no page changes, and the tab clicked does not stay pressed.
    state.busy = true;
    // The refusal leaves made at 1, so the factory is not run for a selection that fails.
    EXPECT_FALSE(host.Select(second));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(host.Current(), first);
    state.busy = false;

    // A detection locks the tabs: they are drawn disabled, the current one stays marked.
    host.SetEnabled(false);
    EXPECT_FALSE(host.Select(second));
    EXPECT_EQ(host.Tab(second)->State(), 5);
    EXPECT_EQ(host.Tab(first)->State(), 4);
    host.SetEnabled(true);

    // This first successful selection of the second tab runs its factory, raising made to 2, and
    // shows the new page in the stack.
    ASSERT_TRUE(host.Select(second));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(stack->currentWidget(), host.Page(second));
    ASSERT_TRUE(host.Select(first));
    // Re-selecting reuses the page kept from the first build instead of calling the factory again.
    ASSERT_TRUE(host.Select(second));
    EXPECT_EQ(made, 2);  // made once
    EXPECT_FALSE(host.Select(unbuilt));
    // Only three tabs were added, so 7 names no tab and is refused.
    EXPECT_FALSE(host.Select(7));
}

}  // namespace
}  // namespace tessel
