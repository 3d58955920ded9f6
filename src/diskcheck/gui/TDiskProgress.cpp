/*
 * Draws the progress view it was given: a white ground, a part filled from the top whose height
 * comes from ProgressFillHeight, a frame, and the text when the view asks for it.
 */
#include "diskcheck/gui/TDiskProgress.h"

#include <QPainter>

namespace tessel {

TDiskProgress::TDiskProgress(QWidget* parent) : QWidget(parent) {
    setObjectName("ProgressPanel");
}

void TDiskProgress::Show(const ScanProgressView& view) {
    // The view is stored and drawn on the next paint.
    m_view = view;
    update();
}

void TDiskProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_view.known) {
        // Inset by one pixel so the fill stays inside the frame drawn after it.
        painter.fillRect(1, 1, width() - 2, ProgressFillHeight(m_view, height()), QColor(0x3D, 0xC0, 0xF7));
    }
    painter.setPen(QColor(0x9C, 0xB4, 0xCC));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_view.textShown) {
        painter.setPen(QColor(0x23, 0x43, 0x74));
        QFont small = font();
        small.setPixelSize(10);
        painter.setFont(small);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWrapAnywhere, QString::fromStdString(m_view.text));
    }
}

}  // namespace tessel
