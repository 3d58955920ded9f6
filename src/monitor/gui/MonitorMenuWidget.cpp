/*
 * Builds a QMenu from MonitorMenuEntries() and records each entry's pointer and QAction in
 * m_items, which Refresh, both ActionOf overloads and ChooseByCaptions search. Entries marked
 * inSubmenu go into the most recent sensor submenu, or into the top menu when none exists yet;
 * separators are added but not recorded. Triggered actions reach the Chosen callback through a
 * queued connection.
 */
#include "monitor/gui/MonitorMenuWidget.h"

#include <QMenu>
#include <QString>

namespace tessel {

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Five actions carry a tick. Every other action, including the submenu's own action, stays a plain
// action.
bool Checkable(MonitorMenuAction action) {
    switch (action) {
        case MonitorMenuAction::ToggleMonitor:
        case MonitorMenuAction::ToggleTopmost:
        case MonitorMenuAction::ToggleFullScreen:
        case MonitorMenuAction::ToggleBand:
        case MonitorMenuAction::ChooseSensor:
            return true;
        default:
            return false;
    }
}

}  // namespace

MonitorMenuWidget::MonitorMenuWidget(StateOf stateOf, Chosen chosen)
    : m_stateOf(std::move(stateOf)), m_chosen(std::move(chosen)), m_menu(std::make_unique<QMenu>()) {
    QMenu* submenu = nullptr;
    for (const MonitorMenuEntry& entry : MonitorMenuEntries()) {
        QMenu* into = entry.inSubmenu && submenu ? submenu : m_menu.get();
        if (entry.action == MonitorMenuAction::Separator) {
            into->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (entry.action == MonitorMenuAction::SensorSubmenu) {
            // The submenu always hangs off the top menu. Its menuAction is recorded so that
            // Refresh can enable or disable it, but it has no triggered handler.
            submenu = m_menu->addMenu(FromUtf8(entry.caption));
            action = submenu->menuAction();
        } else {
            action = into->addAction(FromUtf8(entry.caption));
            action->setCheckable(Checkable(entry.action));
            // The lambda holds a pointer to the entry inside MonitorMenuEntries(), not a copy.
            const MonitorMenuEntry* chosenEntry = &entry;
            // The choice is carried out after the menu closed, never inside its own loop.
            QObject::connect(
                action, &QAction::triggered, m_menu.get(), [this, chosenEntry] { m_chosen(*chosenEntry); },
                Qt::QueuedConnection);
        }
        // Separators never reach this point, so they are never in m_items.
        m_items.push_back({&entry, action});
    }
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, m_menu.get(), [this] { Refresh(); });
}

MonitorMenuWidget::~MonitorMenuWidget() = default;

void MonitorMenuWidget::Refresh() {
    for (const Item& item : m_items) {
        const MonitorMenuItemState state = m_stateOf(*item.entry);
        // The tick is only set on checkable actions; enabled is set on all of them.
        if (item.action->isCheckable()) item.action->setChecked(state.checked);
        item.action->setEnabled(state.enabled);
    }
}

QAction* MonitorMenuWidget::ActionOf(std::string_view caption) const {
    for (const Item& item : m_items) {
        if (item.entry->caption == caption) return item.action;
    }
    return nullptr;
}

QAction* MonitorMenuWidget::ActionOf(MonitorMenuItem item) const {
    for (const Item& candidate : m_items) {
        // MonitorMenuItem::None never matches, so entries without an item give null.
        if (candidate.entry->item == item && item != MonitorMenuItem::None) return candidate.action;
    }
    return nullptr;
}

int MonitorMenuWidget::ChooseByCaptions(std::string_view captions) {
    // Refreshes first so the enabled checks below use current states.
    Refresh();
    int chosen = 0;
    while (!captions.empty()) {
        const auto bar = captions.find('|');
        const std::string_view caption = captions.substr(0, bar);
        // Splits off one caption at a time. "A|B|X" tries A, then B, then X; a trailing "|" ends
        // the loop without trying an empty caption.
        captions = bar == std::string_view::npos ? std::string_view{} : captions.substr(bar + 1);
        QAction* action = ActionOf(caption);
        // Unknown captions and disabled items are skipped without counting.
        if (!action || !action->isEnabled()) continue;
        // trigger() toggles a checkable action's tick right away. m_chosen runs later from the
        // event loop, so the count says what was triggered, not what has been carried out.
        action->trigger();
        ++chosen;
    }
    return chosen;
}

}  // namespace tessel
