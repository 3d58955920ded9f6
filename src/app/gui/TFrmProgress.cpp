/*
 * Shows a frameless, always-on-top progress dialog that also registers a window of its own with
 * the message loop, so reports posted to its handle reach WndProc and then HandleRecord. Each
 * report is folded into m_view by HandleProgressRecord. An update redraws the dialog, a close
 * outcome marks the detection finished and accepts, and anything else goes to the forward
 * callback. Prepare resets the view before reports can arrive, and RunModal then blocks in exec
 * unless the detection has already finished. While the dialog is modal, closing and Escape are
 * refused until a close outcome or Abort allows them.
 */
#include "app/gui/TFrmProgress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tessel {

TFrmProgress::TFrmProgress(platform::MessageLoop& loop, std::function<void(const THardwareEnvelope&)> forward,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint),
      m_loop(loop),
      m_forward(std::move(forward)) {
    setFixedSize(420, 130);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_description = new QLabel(this);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    auto* cancel = new QLabel(QString::fromUtf8("<a href=\"#\">取消测试</a>"), this);
    cancel->setAlignment(Qt::AlignRight);
    connect(cancel, &QLabel::linkActivated, this, &TFrmProgress::CancelRequested);
    auto* top = new QHBoxLayout();
    auto* logo = new QLabel(this);
    logo->setPixmap(QPixmap(":/skin/progresstessel.png"));
    top->addWidget(logo);
    auto* texts = new QVBoxLayout();
    texts->addWidget(m_status);
    texts->addWidget(m_description);
    top->addLayout(texts, 1);
    layout->addLayout(top);
    layout->addWidget(m_bar);
    layout->addWidget(cancel);
    // The lambda captures this, so the registered window must not outlive the dialog; the
    // destructor removes it.
    m_handle = m_loop.CreateWindow([this](platform::WindowMessage& message) { return WndProc(message); });
    // Draws the empty view at once, so the bar starts with a valid maximum.
    ShowView();
}

TFrmProgress::~TFrmProgress() {
    m_loop.DestroyWindow(m_handle);
}

void TFrmProgress::Prepare() {
    m_view = ProgressView{};
    m_finished = false;
    ShowView();
}

void TFrmProgress::RunModal() {
    // If the close report arrived between Prepare and RunModal, exec would wait for a close that
    // has already happened.
    if (m_finished) return;
    // Subtracting the dialog's own centre from the owner's centre gives the top-left point. For
    // example, an owner centred at (400,285) and a 420 × 130 dialog whose rect centre is (209,64)
    // put the dialog at (191,221).
    if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
    // Locks closing for the whole modal run, until a close outcome or Abort unlocks it.
    m_closeAllowed = false;
    exec();
}

void TFrmProgress::ShowView() {
    m_status->setText(QString::fromStdString(m_view.status));
    m_description->setText(QString::fromStdString(m_view.description));
    // A view whose maximum is zero or negative falls back to ProgressView::kStages, so a fresh
    // view still draws a sensible bar.
    m_bar->setMaximum(m_view.maximum > 0 ? m_view.maximum : ProgressView::kStages);
    // Out-of-range positions are pinned to the bar: with a maximum of 10, a position of 12 shows
    // 10 and a position of -1 shows 0.
    m_bar->setValue(std::clamp(m_view.position, 0, m_bar->maximum()));
}

std::int64_t TFrmProgress::WndProc(platform::WindowMessage& message) {
    // Other messages are ignored. A record message whose parameter does not yield an envelope is
    // dropped too.
    if (message.message != kHardwareRecordMessage) return 0;
    if (const auto* envelope = message.Parameter<THardwareEnvelope>()) HandleRecord(*envelope);
    return 0;
}

void TFrmProgress::HandleRecord(const THardwareEnvelope& envelope) {
    switch (HandleProgressRecord(envelope, m_view)) {
        case ProgressOutcome::Updated:
            ShowView();
            return;
        case ProgressOutcome::Closed:
            // Setting m_finished makes a later RunModal return at once, until Prepare clears it.
            m_finished = true;
            m_closeAllowed = true;
            accept();
            return;
        case ProgressOutcome::Forward:
            m_forward(envelope);
            return;
    }
}

void TFrmProgress::Abort() {
    m_finished = true;
    m_closeAllowed = true;
    // Reject is called only when the dialog is visible. If Abort comes before RunModal, m_finished
    // keeps exec from starting at all.
    if (isVisible()) reject();
}

void TFrmProgress::closeEvent(QCloseEvent* event) {
    // Because m_closeAllowed starts true, the dialog closes normally outside RunModal; it is
    // refused only during a running detection.
    if (m_closeAllowed) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TFrmProgress::keyPressEvent(QKeyEvent* event) {
    // Escape would end the modal loop while the detection runs.
    if (event->key() == Qt::Key_Escape && !m_closeAllowed) return;
    // Once closing is allowed, Escape falls through to QDialog's handling, which rejects.
    QDialog::keyPressEvent(event);
}

}  // namespace tessel
