/*
 * A fixed-size dialog that shows the advice for a device whose driver failed to install. It builds
 * on FailureFormFrame, FailureHeading and FormBottomRow, adding a read-only advice box and a save
 * button. Saving asks for a file on the desktop and writes the advice; success accepts the dialog,
 * and failure reports through notify. The vertical scroll bar is decided by counting wrapped
 * lines, and it is recomputed when the font changes.
 */
#include "drivers/gui/TDrvHelpForm.h"

#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include "drivers/DriverFailureForms.h"
#include "drivers/gui/FailureFormParts.h"
#include "ui/QtText.h"
#include "ui/SaveDocument.h"

namespace tessel::drivers {
namespace {

// The advice box size; AdviceLineCount also lays out its lines at this width.
constexpr int kAdviceWidth = 410;
constexpr int kAdviceHeight = 170;

}  // namespace

TDrvHelpForm::TDrvHelpForm(Context context, QWidget* parent) : QDialog(parent), m_context(std::move(context)) {
    setObjectName("TDrvHelpForm");
    // The dialog is fixed at 444 × 330.
    QVBoxLayout* body = FailureFormFrame(this, "驱动安装失败解决方案", 444, 330);

    body->addWidget(
        FailureHeading(this, "我们已为您找到", m_context.deviceTitle, "设备安装失败的解决办法：", m_shownTitle));

    m_advice = new QPlainTextEdit(this);
    m_advice->setObjectName("memAdvice");
    m_advice->setReadOnly(true);
    m_advice->setFixedSize(kAdviceWidth, kAdviceHeight);
    m_advice->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Without a horizontal bar, long lines wrap at the box's width.
    m_advice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_advice->setPlainText(Text(m_context.advice));
    body->addWidget(m_advice, 0, Qt::AlignHCenter);
    body->addStretch(1);
    // Must follow setPlainText, because the line count is taken from the box's text.
    UpdateScrollBar();

    auto* save = FormButton(this, "保存到桌面", "btnSave", 90);
    // The dialog that SaveToDesktop returns is not kept here.
    connect(save, &QPushButton::clicked, this, [this] { SaveToDesktop(); });
    body->addLayout(FormBottomRow(this, m_context.productName, m_context.openUrl, m_context.forumUrl, save));
}

QFileDialog* TDrvHelpForm::SaveToDesktop() {
    // The proposed name comes from SolutionFileName for the device title, with a .txt filter.
    return AskWhereToSave(this, QStandardPaths::DesktopLocation, "保存到桌面", SolutionFileName(m_context.deviceTitle),
                          "文本文件 (*.txt)", "txt", [this](const std::string& path) {
                              // On a failed write the form stays open; without a notify callback
                              // the failure passes silently.
                              if (!SaveDocument(path, m_context.advice)) {
                                  if (m_context.notify) m_context.notify("保存失败", "无法保存文件：" + path);
                                  return;
                              }
                              accept();
                          });
}

int TDrvHelpForm::AdviceLineCount() const {
    // The lines as the box wraps them without a scroll bar: each paragraph laid out at the width
    // its text has inside the frame and the document's margins.
    const int margins = 2 * m_advice->frameWidth() + 2 * static_cast<int>(m_advice->document()->documentMargin());
    const qreal width = kAdviceWidth - margins;
    int lines = 0;
    const QStringList paragraphs = m_advice->toPlainText().split(QChar('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, m_advice->font());
        layout.beginLayout();
        int paragraphLines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Each new line gets the same width; createLine returns an invalid line once the
            // paragraph's text is used up.
            line.setLineWidth(width);
            ++paragraphLines;
        }
        layout.endLayout();
        // An empty paragraph still takes one line.
        lines += std::max(paragraphLines, 1);
    }
    return lines;
}

void TDrvHelpForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Font changes that arrive before the advice box exists are skipped.
    if (event->type() == QEvent::FontChange && m_advice != nullptr) UpdateScrollBar();
}

void TDrvHelpForm::UpdateScrollBar() {
    // The dialog's font family is passed, not the box's.
    const bool needed = AdviceNeedsScrollBar(AdviceLineCount(), font().family().toStdString());
    // The policy is fixed on or off instead of left to the box, so it follows
    // AdviceNeedsScrollBar's decision.
    m_advice->setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

}  // namespace tessel::drivers
