/*
 * Builds the buying guide page: a row of tab buttons, a status row, and a stack holding one
 * browser per tab. Each browser signal is passed to the ComputerBuyModel, then ShowState redraws
 * buttons, status row and stack from the model's state. The model decides whether selecting a tab
 * loads a page, and Retry gives the address to load again. When no browser can be made, a
 * placeholder in the stack takes the browsers' place. From then on, selection only redraws.
 */
#include "benchmark/gui/TFrameComputerBuy.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace tessel {
namespace {

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

constexpr std::array<ComputerBuyTab, 2> kTabs{ComputerBuyTab::Desktop, ComputerBuyTab::Notebook};

// Uses the tab's enum value as its slot in the two-element arrays, so Desktop and Notebook must be
// 0 and 1.
std::size_t Index(ComputerBuyTab tab) {
    return static_cast<std::size_t>(tab);
}

}  // namespace

TFrameComputerBuy::TFrameComputerBuy(Context context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_model(m_context.siteBase, m_context.channelCode) {
    setObjectName("TFrameComputerBuy");
    // An empty factory is replaced by the build's own. If that is empty too, no browser is made
    // below.
    if (!m_context.browserFactory) m_context.browserFactory = EmbeddedBrowserFactory();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    auto* tabRow = new QHBoxLayout();
    tabRow->setSpacing(2);
    for (const ComputerBuyTab tab : kTabs) {
        auto* button = new QPushButton(Text(ComputerBuyCaption(tab, m_model.ChannelCode())), this);
        button->setObjectName(tab == ComputerBuyTab::Desktop ? "btnDesktop" : "btnNotebook");
        button->setCheckable(true);
        button->setMinimumWidth(96);
        button->setStyleSheet(
            "QPushButton { padding: 5px 14px; border: 1px solid #9DB7D6; background: #EAF1FA; }"
            "QPushButton:checked { background: #1B5FB5; color: white; }"
            "QPushButton:disabled { color: #A0A0A0; }");
        connect(button, &QPushButton::clicked, this, [this, tab] { SelectTab(tab); });
        m_tabs[Index(tab)] = button;
        tabRow->addWidget(button);
    }
    tabRow->addStretch(1);
    layout->addLayout(tabRow);

    // The loading or failure line.
    m_statusRow = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(0, 24, 0, 24);
    statusLayout->addStretch(1);
    m_busy = new QProgressBar(m_statusRow);
    m_busy->setObjectName("barLoading");
    // A 0..0 range makes the bar an endless busy indicator instead of a percentage.
    m_busy->setRange(0, 0);
    m_busy->setFixedSize(120, 12);
    m_busy->setTextVisible(false);
    m_warning = new QLabel(m_statusRow);
    m_warning->setObjectName("imgWarning");
    m_warning->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
    m_status = new QLabel(m_statusRow);
    m_status->setObjectName("lblStatus");
    m_retry = new QPushButton(Text(kComputerBuyRetryText), m_statusRow);
    m_retry->setObjectName("btnRetry");
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet("QPushButton { color: #1B5FB5; text-decoration: underline; border: none; }");
    statusLayout->addWidget(m_busy);
    statusLayout->addWidget(m_warning);
    statusLayout->addWidget(m_status);
    statusLayout->addWidget(m_retry);
    statusLayout->addStretch(1);
    layout->addWidget(m_statusRow);
    // Reloads the current tab with the address the model gives for a retry.
    connect(m_retry, &QPushButton::clicked, this, [this] { Navigate(m_model.Current(), m_model.Retry()); });

    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);
    for (const ComputerBuyTab tab : kTabs) {
        ComputerBuyBrowser* browser = m_context.browserFactory ? m_context.browserFactory(m_stack) : nullptr;
        // A null browser ends the loop. Whether the fallback below is built depends on the first
        // slot alone.
        if (browser == nullptr) break;
        m_browsers[Index(tab)] = browser;
        m_stack->addWidget(browser);
        // Each connection captures its own tab, so the model knows which browser an event came
        // from even when the other tab is hidden.
        connect(browser, &ComputerBuyBrowser::NavigationStarting, this, [this, tab](const QString& address) {
            m_model.NavigationStarted(tab, address.toStdString());
            ShowState();
        });
        connect(browser, &ComputerBuyBrowser::NavigationFailed, this, [this, tab] {
            m_model.NavigationFailed(tab);
            ShowState();
        });
        connect(browser, &ComputerBuyBrowser::DocumentCompleted, this,
                [this, tab](const QString& completed, const QString& location) {
                    m_model.DocumentCompleted(tab, completed.toStdString(), location.toStdString());
                    ShowState();
                });
        connect(browser, &ComputerBuyBrowser::NewWindowRequested, this, &TFrameComputerBuy::OpenInSystemBrowser);
    }
    if (m_browsers[0] == nullptr) {
        // A build without an embedded browser: the pages are a click away in the system browser.
        m_noBrowser = new QWidget(m_stack);
        auto* noBrowserLayout = new QVBoxLayout(m_noBrowser);
        auto* line = new QLabel(QString::fromUtf8("这个版本没有内嵌浏览器，热机信息可以在浏览器中查看。"), m_noBrowser);
        line->setObjectName("lblNoBrowser");
        line->setAlignment(Qt::AlignCenter);
        auto* open = new QPushButton(QString::fromUtf8("在浏览器中打开"), m_noBrowser);
        open->setObjectName("btnOpenInBrowser");
        noBrowserLayout->addStretch(1);
        noBrowserLayout->addWidget(line);
        noBrowserLayout->addWidget(open, 0, Qt::AlignCenter);
        noBrowserLayout->addStretch(2);
        m_stack->addWidget(m_noBrowser);
        // Opens the current tab's address through the same filter that new-window requests pass
        // through.
        connect(open, &QPushButton::clicked, this,
                [this] { OpenInSystemBrowser(QString::fromStdString(m_model.Address(m_model.Current()))); });
    }

    // The Notebook tab is selected first. Going through SelectTab lets the model start the first
    // navigation.
    SelectTab(ComputerBuyTab::Notebook);
}

void TFrameComputerBuy::SelectTab(ComputerBuyTab tab) {
    // The model records the choice. selection.navigate holds an address only when the model wants
    // a load; otherwise only the view is redrawn.
    const auto selection = m_model.Select(tab);
    for (const ComputerBuyTab each : kTabs) m_tabs[Index(each)]->setChecked(each == tab);
    // Without a browser nothing can load, so the state is redrawn and the selection stops here.
    if (m_noBrowser != nullptr) {
        ShowState();
        return;
    }
    if (selection.navigate) {
        Navigate(tab, *selection.navigate);
    } else {
        ShowState();
    }
}

void TFrameComputerBuy::Navigate(ComputerBuyTab tab, const std::string& address) {
    // A tab without a browser ignores the request.
    if (ComputerBuyBrowser* browser = m_browsers[Index(tab)]) browser->Navigate(QString::fromStdString(address));
}

void TFrameComputerBuy::OpenInSystemBrowser(const QString& address) {
    const std::string url = address.toStdString();
    // Only addresses that OpensInSystemBrowser accepts are passed on, and only when the owner gave
    // an openUrl. Anything else is dropped.
    if (OpensInSystemBrowser(url) && m_context.openUrl) m_context.openUrl(url);
}

void TFrameComputerBuy::ShowState() {
    if (m_noBrowser != nullptr) {
        m_statusRow->hide();
        m_stack->setCurrentWidget(m_noBrowser);
        // With the placeholder shown, nothing is loading, so both tabs stay usable.
        for (QPushButton* button : m_tabs) button->setEnabled(true);
        return;
    }
    const ComputerBuyState state = m_model.State();
    const bool loaded = state == ComputerBuyState::Loaded;
    // The model decides whether tabs can be clicked, for example while a page is still loading.
    for (QPushButton* button : m_tabs) button->setEnabled(m_model.TabsEnabled());
    m_statusRow->setVisible(!loaded);
    m_busy->setVisible(state == ComputerBuyState::Loading);
    m_warning->setVisible(state == ComputerBuyState::Failed);
    m_retry->setVisible(state == ComputerBuyState::Failed);
    // The text is chosen between failure and loading. When the page is loaded, the whole row is
    // hidden.
    m_status->setText(Text(state == ComputerBuyState::Failed ? kComputerBuyFailedText : kComputerBuyLoadingText));
    // The browser of the current tab is shown once its page has loaded; until then the stack keeps
    // the page from showing a half-drawn or error document.
    ComputerBuyBrowser* current = m_browsers[Index(m_model.Current())];
    m_stack->setVisible(loaded);
    // A tab without a browser leaves the stack on whatever it showed before.
    if (current != nullptr) m_stack->setCurrentWidget(current);
}

}  // namespace tessel
