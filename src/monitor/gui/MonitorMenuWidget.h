#pragma once
// The monitor menu as a Qt menu, for the program's tray and taskbar bar and for the companions: the
// items of MonitorMenuEntries() in their order, the sensor choices in the "在任务栏标尺中显示的信息"
// submenu, ticks and enabled states asked for afresh each time the menu is about to show. A choice
// is carried out once the menu has closed, never inside its own loop.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "monitor/MonitorMenu.h"

class QAction;
class QMenu;

namespace tessel {

class MonitorMenuWidget {
public:
    using StateOf = std::function<MonitorMenuItemState(const MonitorMenuEntry& entry)>;
    using Chosen = std::function<void(const MonitorMenuEntry& entry)>;

    MonitorMenuWidget(StateOf stateOf, Chosen chosen);
    ~MonitorMenuWidget();
    MonitorMenuWidget(const MonitorMenuWidget&) = delete;
    MonitorMenuWidget& operator=(const MonitorMenuWidget&) = delete;

    QMenu& Menu() { return *m_menu; }
    /// Asks every item's state now (done by itself before the menu shows).
    void Refresh();
    /// The item with `caption` (UTF-8), or null.
    QAction* ActionOf(std::string_view caption) const;
    /// The action of `item`, or null for a separator.
    QAction* ActionOf(MonitorMenuItem item) const;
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

}  // namespace tessel
