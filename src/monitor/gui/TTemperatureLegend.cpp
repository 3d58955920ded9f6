/*
 * Paints the chart's legend as a fixed-size widget. Each row gets a picture from the skin
 * resources and a caption, and in expanded mode three value columns beside them. SetRows and
 * SetExpanded both resize through FitSize before asking for a repaint, so the size always matches
 * the row count and mode that paintEvent draws.
 */
#include "monitor/gui/TTemperatureLegend.h"

#include <QPainter>
#include <QPixmap>

#include "ui/WindowsColour.h"

namespace tessel {
namespace {

// The thin frame of the page's panels.
const QColor kFrameColour(0xC9, 0xD8, 0xE8);

}  // namespace

TTemperatureLegend::TTemperatureLegend(QWidget* parent) : QWidget(parent) {
    FitSize();
}

void TTemperatureLegend::SetRows(std::vector<LegendRow> rows) {
    m_rows = std::move(rows);
    FitSize();
    update();
}

void TTemperatureLegend::SetExpanded(bool expanded) {
    m_expanded = expanded;
    FitSize();
    update();
}

// The height is the row count times 20, so an empty row list gives height 0 and 5 rows give 100
// pixels.
void TTemperatureLegend::FitSize() {
    setFixedSize(m_expanded ? kLegendExpandedWidth : kLegendCollapsedWidth,
                 static_cast<int>(m_rows.size()) * kRowHeight);
}

void TTemperatureLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The white has alpha 225 of 255, so whatever lies under the legend shows through faintly.
    painter.fillRect(rect(), QColor(255, 255, 255, 225));
    painter.setPen(kFrameColour);
    // The rectangle is shrunk by one pixel on the right and bottom so the 1-pixel frame lands
    // inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(FromWindowsColour(kLegendTextColour));
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const LegendRow& row = m_rows[i];
        const int top = static_cast<int>(i) * kRowHeight;
        const QPixmap picture(":/skin/" + text(row.picture) + ".png");
        // This centres the picture in its 20-pixel row, so a 14-pixel-high picture is drawn at top
        // + 3. A missing resource gives a null pixmap.
        painter.drawPixmap(4, top + (kRowHeight - picture.height()) / 2, picture);
        painter.drawText(QRect(30, top, 70, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, text(row.caption));
        if (!m_expanded) continue;
        const std::string* columns[] = {&row.maximum, &row.minimum, &row.average};
        for (int column = 0; column < 3; ++column) {
            // The columns start at 102, 198 and 294, each 94 wide, and show the maximum, minimum
            // and average in that order.
            painter.drawText(QRect(102 + column * 96, top, 94, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             text(*columns[column]));
        }
    }
}

}  // namespace tessel
