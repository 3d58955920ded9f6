/*
 * Builds and drives one pop-up window. The constructor creates every label once and wires the
 * links to the owner's callbacks. It connects the timers to SlideStep and CloseByUser, and
 * registers a message-loop window whose refresh message calls RefreshReading. SetUp sizes the
 * window for its style and lays it out. ShowAt places it one window height below its target, and
 * the slide timer moves it up step by step. RefreshReading hides the window and reports dropped
 * once the value no longer stays high; CloseByUser hides it and reports closed.
 */
#include "monitor/gui/TPopupForm.h"

#include <QPainter>
#include <QPixmap>

#include "monitor/PopupContent.h"
#include "monitor/gui/TLinkLabel.h"
#include "ui/QtText.h"
#include "ui/WindowsColour.h"

namespace tessel {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kOptOutColour = 8421504;
constexpr int kTitleHeight = 24;

}  // namespace

TPopupForm::TPopupForm(int window, platform::MessageLoop& loop, Owner owner, Timing timing)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_window(window),
      m_loop(loop),
      m_owner(std::move(owner)),
      m_timing(timing) {
    // Together with the window flags above, this keeps the focus in whatever window the user is
    // working in when a pop-up appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QString("TPopupForm%1").arg(window));

    m_icon = new QLabel(this);
    // The icon is scaled to 16×16 to match the 16×16 box LayOut gives it.
    m_icon->setPixmap(QPixmap(":/skin/TrayIcon.png").scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_title = new QLabel(this);
    SetColour(m_title, kWhite);
    m_close = TLinkLabel::CloseCross(kWhite, this);

    m_value = new QLabel(this);
    SetColour(m_value, kPopupValueColour);
    QFont bold = m_value->font();
    bold.setBold(true);
    m_value->setFont(bold);
    m_suggestionHeading = new QLabel(Text(kSuggestionHeading), this);
    m_suggestion = new QLabel(Text(kSuggestionText), this);
    m_suggestion->setWordWrap(true);
    m_suggestion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    SetColour(m_message, 0);
    m_cleaning = new TLinkLabel(Text(kCleaningLinkText), kPopupLinkColour, this);
    m_cleaning->setObjectName("lblCleaning");
    m_cleaning->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_optOut = new TLinkLabel(Text(kOptOutLinkText), kOptOutColour, this);
    m_optOut->setObjectName("lblNoMore");
    m_smartCooling = new TLinkLabel(QString(), kPopupLinkColour, this);
    m_smartCooling->setObjectName("lblSmartCooling");
    m_smartCooling->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    connect(m_close, &TLinkLabel::clicked, this, &TPopupForm::CloseByUser);
    connect(m_optOut, &TLinkLabel::clicked, this, &TPopupForm::CloseByUser);
    // Either owner callback may be empty; the link then does nothing when clicked.
    connect(m_smartCooling, &TLinkLabel::clicked, this, [this] {
        if (m_owner.enableSmartCooling) m_owner.enableSmartCooling();
    });
    connect(m_cleaning, &TLinkLabel::clicked, this, [this] {
        if (m_owner.openCleaningPage) m_owner.openCleaningPage();
    });

    m_slide.setInterval(m_timing.slideTickMilliseconds);
    connect(&m_slide, &QTimer::timeout, this, &TPopupForm::SlideStep);
    // The report's timer fires once and goes through CloseByUser, so the owner's closed callback
    // runs just as for a click on the close cross.
    m_autoHide.setSingleShot(true);
    connect(&m_autoHide, &QTimer::timeout, this, &TPopupForm::CloseByUser);

    // The notifier posts kPopupRefreshMessage to this handle. The destructor destroys it.
    m_handle = m_loop.CreateWindow([this](platform::WindowMessage& message) { return WndProc(message); });
    // The initial set-up uses slot -1 (none), so the window has a size and a layout before its
    // first use. Window kMemoryReportWindow gets the report style; every other window gets the
    // warning style.
    SetUp(-1, window == kMemoryReportWindow ? PopupStyle::MemoryReport : PopupStyle::Warning, {});
}

TPopupForm::~TPopupForm() {
    m_loop.DestroyWindow(m_handle);
}

std::int64_t TPopupForm::WndProc(platform::WindowMessage& message) {
    // Any other message is answered with 0 and otherwise ignored.
    if (message.message == kPopupRefreshMessage) RefreshReading();
    return 0;
}

void TPopupForm::SetUp(int slot, PopupStyle style, const std::string& text) {
    m_slot = slot;
    m_style = style;
    m_text = text;
    // The height must be fixed before LayOut, because LayOut decides from height() which rows are
    // shown.
    setFixedSize(kPopupWidth, PopupHeightOf(style));
    LayOut();
    // The report hides itself after a while; a warning stays until its value drops.
    if (style == PopupStyle::MemoryReport) {
        // QTimer::start restarts a running timer, so setting up a report that is already shown
        // gives it the full time again.
        m_autoHide.start(m_timing.memoryHideMilliseconds);
    } else {
        m_autoHide.stop();
    }
}

void TPopupForm::LayOut() {
    // A window with a sensor is a warning. Any other window is the report, which shows only the
    // message label below its title bar.
    const bool warning = SensorOfWindow(m_window).has_value();
    m_icon->setGeometry(5, 4, 16, 16);
    m_title->setGeometry(26, 0, kPopupWidth - 52, kTitleHeight);
    m_title->setText(Text(PopupTitle(m_window, m_memoryFreed)));
    m_close->setGeometry(kPopupWidth - 24, 0, 22, kTitleHeight);
    m_value->setGeometry(12, 30, kPopupWidth - 24, 20);
    m_suggestionHeading->setGeometry(12, 53, 40, 18);
    m_suggestion->setGeometry(50, 53, kPopupWidth - 62, 36);
    m_cleaning->setGeometry(12, 89, kPopupWidth - 24, 18);
    m_optOut->setGeometry(12, 108, 100, 18);
    m_smartCooling->setGeometry(kPopupWidth - 150, 108, 138, 18);
    m_message->setGeometry(12, kTitleHeight + 2, kPopupWidth - 24, height() - kTitleHeight - 4);
    // Each carriage return in the text becomes a line break in the label.
    m_message->setText(QString::fromStdString(m_text).replace('\r', '\n'));

    // The value, suggestion, cleaning and opt-out rows show only when the window is at least
    // kWarningPopupHeight tall. A shorter warning shows its title bar alone.
    const bool tall = height() >= kWarningPopupHeight;
    for (QWidget* part : std::initializer_list<QWidget*>{m_value, m_suggestionHeading, m_suggestion, m_cleaning}) {
        part->setVisible(warning && tall);
    }
    m_optOut->setVisible(tall);
    m_message->setVisible(!warning);
    // A warning's smart-cooling link is left to UpdateSmartCoolingLink, which is called on every
    // ShowAt.
    if (!warning) m_smartCooling->hide();
}

void TPopupForm::ShowAt(int x, int y, int osMajorVersion, bool powerSavingOn) {
    // The value line is filled from the current reading before the window appears, so it never
    // slides in empty.
    if (const auto sensor = SensorOfWindow(m_window); sensor && m_owner.reading) {
        m_value->setText(Text(PopupValueLine(m_window, m_owner.reading(m_window).first, false)));
    }
    UpdateSmartCoolingLink(osMajorVersion, powerSavingOn);
    m_targetTop = y;
    // The window starts one full height below its target. For example, a target of 600 and a
    // height of 130 start it at 730, and it rises into place from there.
    m_currentTop = y + height();
    move(x, m_currentTop);
    show();
    m_slide.start();
}

void TPopupForm::UpdateSmartCoolingLink(int osMajorVersion, bool powerSavingOn) {
    const SmartCoolingLink link = SmartCoolingLinkOf(m_window, osMajorVersion, powerSavingOn);
    m_smartCooling->setText(Text(link.text));
    m_smartCooling->setEnabled(link.enabled);
    // The link shows only when its rules allow it and the window is tall enough to hold its row.
    m_smartCooling->setVisible(link.visible && height() >= kWarningPopupHeight);
}

bool TPopupForm::SmartCoolingLinkVisible() const {
    // isVisibleTo(this) gives the link's own visibility setting even while the form itself is
    // hidden.
    return m_smartCooling->isVisibleTo(this);
}

void TPopupForm::SlideStep() {
    const auto next = NextSlideTop(m_currentTop, m_targetTop);
    // An empty step means there is nothing left to move, so the slide ends.
    if (!next) {
        m_slide.stop();
        return;
    }
    m_currentTop = *next;
    move(x(), m_currentTop);
    // The timer stops on arrival so it does not keep ticking while the window rests.
    if (m_currentTop == m_targetTop) m_slide.stop();
}

void TPopupForm::RefreshReading() {
    // A refresh does nothing for the report, without a reading callback, or while the window is
    // hidden. A refresh posted just before the window hid is therefore harmless.
    if (!SensorOfWindow(m_window) || !m_owner.reading || !isVisible()) return;
    const auto [value, threshold] = m_owner.reading(m_window);
    // The window reports dropped rather than closed, so the sensor is not silenced and can warn
    // again later.
    if (!WarningStaysAfterRefresh(value, threshold)) {
        HideQuietly();
        if (m_owner.dropped) m_owner.dropped(*this);
        return;
    }
    m_value->setText(Text(PopupValueLine(m_window, value, true)));
}

void TPopupForm::HideQuietly() {
    m_slide.stop();
    m_autoHide.stop();
    hide();
}

void TPopupForm::CloseByUser() {
    HideQuietly();
    unsetCursor();
    if (m_owner.closed) m_owner.closed(*this);
}

QString TPopupForm::TitleText() const {
    return m_title->text();
}

QString TPopupForm::ValueText() const {
    // The report's text lives in the message label; a warning's lives in the value line.
    return m_window == kMemoryReportWindow ? m_message->text() : m_value->text();
}

void TPopupForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The background picture is named after the style. A missing resource falls back to plain
    // white.
    const QPixmap background(":/skin/" + Text(PopupBackgroundOf(m_style)) + ".png");
    if (background.isNull()) {
        painter.fillRect(rect(), Qt::white);
    } else {
        painter.drawPixmap(rect(), background);
    }
}

}  // namespace tessel
