/*
 * Paints scan classes as coloured cells. A widget shows one window of rows from a class list it
 * does not own, and a static routine renders every row into an image for export. Both paint every
 * cell in the empty colour first and then draw the cells GridWindow returns on top, so cells
 * without a block stay empty.
 */
#include "diskcheck/gui/TDiskGrid.h"

#include <array>

#include <QImage>
#include <QPainter>

#include "diskcheck/CheckGrid.h"

namespace tessel {
namespace {

// Each cell is 12 pixels at a 13-pixel pitch, leaving a one-pixel line of the background between
// cells.
void PaintCells(QPainter& painter, const std::vector<GridCell>& cells) {
    for (const GridCell& cell : cells) {
        painter.fillRect(cell.column * TDiskGrid::kPitch, cell.row * TDiskGrid::kPitch, TDiskGrid::kCell,
                         TDiskGrid::kCell, DiskClassColour(cell.responseClass));
    }
}

void PaintEmpty(QPainter& painter, int rows) {
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            painter.fillRect(column * TDiskGrid::kPitch, row * TDiskGrid::kPitch, TDiskGrid::kCell, TDiskGrid::kCell,
                             DiskClassColour(0));
        }
    }
}

}  // namespace

QColor DiskClassColour(int responseClass) {
    // Green for quick answers, through yellow and orange to red; a dark red for unreadable.
    static const std::array<QColor, 8> kColours = {
        QColor(0xE4, 0xEA, 0xF1), QColor(0x2E, 0xA0, 0x43), QColor(0x7D, 0xC2, 0x42), QColor(0xC6, 0xD1, 0x2E),
        QColor(0xF2, 0xB1, 0x2F), QColor(0xF0, 0x7A, 0x22), QColor(0xD9, 0x34, 0x2B), QColor(0x6E, 0x1A, 0x1A),
    };
    // Any class outside 0 … 7 is drawn as an empty cell.
    return kColours[static_cast<std::size_t>(responseClass >= 0 && responseClass <= 7 ? responseClass : 0)];
}

TDiskGrid::TDiskGrid(QWidget* parent) : QWidget(parent) {
    // The minus one drops the gap after the last column and the last row.
    setFixedSize(kGridColumns * kPitch - 1, kGridRows * kPitch - 1);
}

// Only the pointer is stored, so the vector must outlive any repaint of this widget.
void TDiskGrid::Show(const std::vector<std::uint8_t>* classes, std::uint64_t firstRow) {
    m_classes = classes;
    m_firstRow = firstRow;
    update();
}

QImage TDiskGrid::WholeScan(const std::vector<std::uint8_t>& classes) {
    // At least one row, so an empty list still gives a valid image.
    const int rows = std::max<int>(1, static_cast<int>(GridRowsOf(classes.size())));
    QImage image(kGridColumns * kPitch - 1, rows * kPitch - 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintEmpty(painter, rows);
    for (int row = 0; row < rows; row += kGridRows) {
        auto cells = GridWindow(classes, static_cast<std::uint64_t>(row));
        // The rows GridWindow returns count from the window's start, so each is shifted by row.
        // With 23 rows a window, 50 rows are drawn as windows starting at 0, 23 and 46.
        for (GridCell& cell : cells) cell.row += row;
        PaintCells(painter, cells);
    }
    return image;
}

void TDiskGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    PaintEmpty(painter, kGridRows);
    // Without a list, only empty cells are shown.
    if (m_classes != nullptr) PaintCells(painter, GridWindow(*m_classes, m_firstRow));
}

}  // namespace tessel
