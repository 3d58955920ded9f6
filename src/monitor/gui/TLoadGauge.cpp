/*
 * Paints the load gauge inside its fixed 76×170 size. It draws a rounded dark panel, then the
 * segment rows that LayOutGauge places for the gauge's row count, then the gauge text in the
 * layout's text box. SetGauge repaints only when the new gauge differs from the stored one.
 */
#include "monitor/gui/TLoadGauge.h"

#include <QPainter>

#include "ui/WindowsColour.h"

namespace tessel {
namespace {

// The thin frame of the page's panels.
const QColor kFrameColour(0xC9, 0xD8, 0xE8);

}  // namespace

TLoadGauge::TLoadGauge(QWidget* parent) : QWidget(parent) {
    setFixedSize(76, 170);
}

void TLoadGauge::SetGauge(const LoadGauge& gauge) {
    // An equal gauge skips update(), so feeding the same reading on every tick causes no repaint.
    if (gauge == m_gauge) return;
    m_gauge = gauge;
    update();
}

void TLoadGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kFrameColour, 1));
    painter.setBrush(QColor(0x1B, 0x2A, 0x40));
    // Shrinking by half a pixel on each side puts the 1-pixel frame on pixel centres, so it stays
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // Antialiasing goes off after the frame, so the row fills keep hard edges.
    painter.setRenderHint(QPainter::Antialiasing, false);

    const GaugeLayout layout = LayOutGauge(m_gauge.rows, width(), height());
    const QColor on = FromWindowsColour(kGaugeOnColour);
    const QColor off = FromWindowsColour(kGaugeOffColour);
    for (int i = 0; i < layout.rowCount; ++i) {
        const GaugeRect& row = layout.rows[static_cast<std::size_t>(i)];
        const QRectF box(row.left, row.top, row.width, row.height);
        // The first greyRows rows of the layout are painted off and the rest on. For example,
        // rowCount 10 with greyRows 3 gives 3 off rows and 7 on rows.
        painter.fillRect(box, i < m_gauge.greyRows ? off : on);
    }

    QFont font("Arial");
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(on.lighter(170));
    const QRectF text(layout.text.left, layout.text.top, layout.text.width, layout.text.height);
    painter.drawText(text, Qt::AlignCenter, QString::fromStdString(m_gauge.text));
}

}  // namespace tessel
