/*
 * Keeps one Entry per tab in m_entries, in the order AddPage was called, so a tab's index is its
 * position there; nothing in this class removes entries, so an index stays valid. A tab's click
 * goes to Select, which makes the page through EnsurePage on first use and brings it to the front
 * of the stack. PaintTabs works out every tab's look again from m_current, m_enabled and HasPage
 * after each change.
 */
#include "app/gui/PageHost.h"

#include <QBoxLayout>
#include <QStackedWidget>

#include "base/Log.h"
#include "ui/TKXSwitchButton.h"

namespace tessel {
namespace {

// The window's background, Windows colour 7619363: the selected tab's caption.
const QColor kSelectedCaption(0x23, 0x43, 0x74);
const QColor kNormalCaption(Qt::white);
const QColor kDisabledCaption(255, 255, 255, 110);

// The switch button's state numbers this host uses; PaintTabs picks one per tab, and the caption
// colour follows from it.
constexpr std::uint8_t kNormalState = 0;
constexpr std::uint8_t kSelectedState = 4;
constexpr std::uint8_t kDisabledState = 5;

}  // namespace

PageHost::PageHost(GlobalState& state, QBoxLayout* tabRow, QStackedWidget* stack, QObject* parent)
    : QObject(parent), m_state(state), m_tabRow(tabRow), m_stack(stack) {}

int PageHost::AddPage(const QString& caption, Factory factory, bool createNow) {
    auto* tab = new TKXSwitchButton(m_stack->parentWidget());
    tab->SetResName(TKXSwitchButton::NormalOn, "tab_normal");
    tab->SetResName(TKXSwitchButton::NormalOff, "tab_normal");
    tab->SetResName(TKXSwitchButton::NormalOnHover, "tab_hover");
    tab->SetResName(TKXSwitchButton::NormalOffHover, "tab_hover");
    tab->SetResName(TKXSwitchButton::NormalDown, "tab_down");
    tab->SetResName(TKXSwitchButton::Disabled, "tab_disabled");
    tab->SetCaption(caption);
    tab->setObjectName(caption);
    m_tabRow->addWidget(tab);
    // Taken before the push, so the first tab gets 0; the click lambda captures this position, not
    // a pointer into the growing vector.
    const int index = static_cast<int>(m_entries.size());
    m_entries.push_back({tab, std::move(factory), nullptr});
    connect(tab, &TKXSwitchButton::clicked, this, [this, index] { Select(index); });
    if (createNow) EnsurePage(index);
    PaintTabs();
    return index;
}

bool PageHost::HasPage(int index) const {
    // False for an index out of range and for a tab added with a null factory, which can then
    // never be made or selected.
    return index >= 0 && index < static_cast<int>(m_entries.size()) && m_entries[index].factory != nullptr;
}

QWidget* PageHost::Page(int index) const {
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return nullptr;
    return m_entries[index].page;
}

QWidget* PageHost::EnsurePage(int index) {
    if (!HasPage(index)) return nullptr;
    Entry& entry = m_entries[index];
    if (entry.page == nullptr) {
        // The factory runs at most once per tab: later calls find entry.page set and return it.
        entry.page = entry.factory();
        m_stack->addWidget(entry.page);
    }
    return entry.page;
}

bool PageHost::Select(int index) {
    if (m_state.busy || !m_enabled || !HasPage(index)) {
        TESSEL_TRACE("pages", "page " << index << " refused");
        PaintTabs();  // a refused click must not leave the tab looking pressed
        return false;
    }
    QWidget* page = EnsurePage(index);
    // m_current changes before PaintTabs, so the new tab paints selected and the previous one goes
    // back to normal.
    m_current = index;
    m_stack->setCurrentWidget(page);
    PaintTabs();
    page->setFocus();
    emit PageSelected(index);
    return true;
}

void PageHost::SetEnabled(bool enabled) {
    m_enabled = enabled;
    PaintTabs();
}

TKXSwitchButton* PageHost::Tab(int index) const {
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return nullptr;
    return m_entries[index].tab;
}

void PageHost::PaintTabs() {
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i) {
        TKXSwitchButton* tab = m_entries[i].tab;
        const bool selectable = HasPage(i) && m_enabled;
        // The current tab wins over the lock: with m_current 2 and the host locked, tab 2 gets
        // state 4 and every other tab 5.
        const std::uint8_t state = i == m_current ? kSelectedState : selectable ? kNormalState : kDisabledState;
        tab->SetState(state);
        tab->SetFontColor(state == kSelectedState ? kSelectedCaption
                          : state == kNormalState ? kNormalCaption
                                                  : kDisabledCaption);
    }
}

}  // namespace tessel
