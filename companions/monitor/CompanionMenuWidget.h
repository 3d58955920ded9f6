#pragma once
// The monitor menu as a Qt menu for the companions: the items of MonitorMenuEntries() in their
// order, the sensor choices in the "在任务栏标尺中显示的信息" submenu, ticks and enabled states asked
// for afresh each time the menu is about to show.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "monitor/MonitorMenu.h"

class QAction;
class QMenu;

namespace tessel::companion {

class CompanionMenuWidget {
public:
    using StateOf = std::function<MonitorMenuItemState(const MonitorMenuEntry& entry)>;
    using Chosen = std::function<void(const MonitorMenuEntry& entry)>;

    CompanionMenuWidget(StateOf stateOf, Chosen chosen);
    ~CompanionMenuWidget();
    CompanionMenuWidget(const CompanionMenuWidget&) = delete;
    CompanionMenuWidget& operator=(const CompanionMenuWidget&) = delete;

    QMenu& Menu() { return *m_menu; }
    /// Asks every item's state now (done by itself before the menu shows).
    void Refresh();
    /// The item with `caption` (UTF-8), or null.
    QAction* ActionOf(std::string_view caption) const;
    /// Chooses the items named in `captions` ("|" between them) that are enabled now, in order, as
    /// a click would; returns how many were chosen.
    int ChooseByCaptions(std::string_view captions);

private:
    struct Item {
        const MonitorMenuEntry* entry;
        QAction* action;
    };
    StateOf m_stateOf;
    Chosen m_chosen;
    std::unique_ptr<QMenu> m_menu;
    std::vector<Item> m_items;
};

}  // namespace tessel::companion
