#pragma once
// The main window's page tabs and page area: one switch button per page, the pages in a stack,
// each page made when the window is created or when its tab is first selected. A tab whose page
// does not exist in this build is shown disabled and cannot be selected.
#include <functional>
#include <vector>

#include <QObject>
#include <QString>

#include "core/GlobalState.h"

class QBoxLayout;
class QStackedWidget;
class QWidget;

namespace tessel {

class TKXSwitchButton;

class PageHost : public QObject {
    Q_OBJECT
public:
    /// Makes the page; its parent is set by the host.
    using Factory = std::function<QWidget*()>;

    /// Tabs go into `tabRow`, pages into `stack`.
    PageHost(GlobalState& state, QBoxLayout* tabRow, QStackedWidget* stack, QObject* parent = nullptr);

    /// Adds a tab; without a factory the tab stays disabled. With `createNow` the page is made at
    /// once. Returns the tab's index.
    int AddPage(const QString& caption, Factory factory, bool createNow);

    /// Brings the page to the front and marks its tab. Refused (false) while the busy flag is set,
    /// while the tabs are locked, and for a tab without a page.
    bool Select(int index);
    int Current() const { return m_current; }
    /// The page of a tab, or null while it has not been made (or never can be).
    QWidget* Page(int index) const;
    /// Makes the page when it does not exist yet (without selecting it).
    QWidget* EnsurePage(int index);
    bool HasPage(int index) const;

    /// The UI lock: locked tabs are drawn disabled and refuse selection; the current tab stays
    /// marked.
    void SetEnabled(bool enabled);
    bool Enabled() const { return m_enabled; }

    TKXSwitchButton* Tab(int index) const;

signals:
    /// A page came to the front (after its tab was marked).
    void PageSelected(int index);

private:
    struct Entry {
        TKXSwitchButton* tab = nullptr;
        Factory factory;
        QWidget* page = nullptr;
    };
    void PaintTabs();

    GlobalState& m_state;
    QBoxLayout* m_tabRow;
    QStackedWidget* m_stack;
    std::vector<Entry> m_entries;
    int m_current = -1;
    bool m_enabled = true;
};

}  // namespace tessel
