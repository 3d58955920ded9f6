/*
 * Shows a frameless, window-modal progress dialog over a driver page. It is either a determinate
 * bar with a count line, or a busy bar when there is no count format or total. OpenOver creates it
 * to delete itself on close, and its owner advances it with ItemDone. Only Finish closes it:
 * reject is refused until Finish has set m_finished.
 */
#include "drivers/gui/DriverProgressForm.h"

#include <algorithm>

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ui/DialogParts.h"
#include "ui/QtText.h"

namespace tessel::drivers {
namespace {

// "%d ... %d" as Qt's numbered markers, so the two numbers are put in by QString::arg.
QString NumberedFormat(QString format) {
    // Turns at most the first two "%d" into "%1" and "%2". For "共计%d个…第%d个" this gives
    // "共计%1个…第%2个"; a format without "%d" is returned unchanged.
    for (const char* marker : {"%1", "%2"}) {
        const auto at = format.indexOf(QStringLiteral("%d"));
        if (at < 0) break;
        format.replace(at, 2, QString::fromLatin1(marker));
    }
    return format;
}

}  // namespace

DriverProgressForm::DriverProgressForm(const QString& title, const QString& text, const QString& countFormat, int total,
                                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_countFormat(NumberedFormat(countFormat)),
      m_total(total) {
    setObjectName("DriverProgressForm");
    setWindowTitle(title);
    // Window-modal blocks input to the parent page only, not to the rest of the application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(380, 130);
    setStyleSheet(
        "#DriverProgressForm { background: #F4F8FC; border: 1px solid #2F6DB5; }"
        "#pnlCaption { background: #234374; }"
        "#pnlCaption QLabel { color: white; }");

    auto* caption = new QWidget(this);
    caption->setObjectName("pnlCaption");
    caption->setAttribute(Qt::WA_StyledBackground);
    auto* captionRow = new QHBoxLayout(caption);
    captionRow->setContentsMargins(10, 5, 10, 5);
    auto* titleLabel = new QLabel(title, caption);
    titleLabel->setObjectName("lblTitle");
    titleLabel->setTextFormat(Qt::PlainText);
    captionRow->addWidget(titleLabel);

    auto* textLabel = new QLabel(text, this);
    textLabel->setObjectName("lblText");
    textLabel->setTextFormat(Qt::PlainText);
    m_count = new QLabel(this);
    m_count->setObjectName("lblCount");
    m_count->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("pbProgress");
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(12);
    // Range 0..0 makes QProgressBar show a busy indicator; ShowItem is never reached here, so its
    // clamp always gets a positive total.
    if (m_countFormat.isEmpty() || m_total <= 0) {
        m_count->hide();
        m_bar->setRange(0, 0);
    } else {
        m_bar->setRange(0, m_total);
        // Opens on item 1 of the total with the bar still at 0.
        ShowItem(1);
    }

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 10, 16, 12);
    body->setSpacing(6);
    body->addWidget(textLabel);
    body->addWidget(m_count);
    body->addWidget(m_bar);
    body->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addLayout(body, 1);
    DragWindowBy(this);
}

DriverProgressForm* DriverProgressForm::OpenOver(QWidget* page, const char* title, const char* text,
                                                 const char* countFormat, int total) {
    auto* form = new DriverProgressForm(QString::fromUtf8(title), QString::fromUtf8(text),
                                        QString::fromUtf8(countFormat), total, page);
    // Deletes itself when closed, which is why owners keep it in a QPointer.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the work keeps running while the form is shown.
    form->open();
    return form;
}

void DriverProgressForm::ShowItem(int number) {
    // Fills %1 with the total and %2 with the item number, clamped to 1..total. With a total of 3,
    // number 5 shows as 3.
    m_count->setText(m_countFormat.arg(m_total).arg(std::clamp(number, 1, m_total)));
}

void DriverProgressForm::ItemDone(int index) {
    if (m_countFormat.isEmpty() || m_total <= 0) return;
    // With a total of 3, index 0 sets the bar to 1 and shows item 2. Index 2 fills the bar and
    // keeps the count at 3 through the clamp.
    m_bar->setValue(std::clamp(index + 1, 0, m_total));
    ShowItem(index + 2);
}

void DriverProgressForm::Finish() {
    // The flag is set before done() so that any later reject is allowed through.
    m_finished = true;
    done(QDialog::Accepted);
}

QString DriverProgressForm::CountText() const {
    // Returns an empty string for a busy-bar form, whose count line stays hidden.
    return m_count->isHidden() ? QString() : m_count->text();
}

void DriverProgressForm::reject() {
    // Escape and the window manager's close do nothing while the work runs: the page is not usable
    // meanwhile, and the work ends by itself.
    if (m_finished) QDialog::reject();
}

}  // namespace tessel::drivers
