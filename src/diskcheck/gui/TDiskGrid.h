#pragma once
// The scan grid: 30 × 23 cells of 12 × 12 pixels on a 13-pixel pitch, each in its block's class
// colour (an empty cell where no block was read yet). It draws the window of rows the page
// chooses from the page's own list of classes.
#include <cstdint>
#include <vector>

#include <QColor>
#include <QWidget>

namespace tessel {

/// The colour of a class (0: an empty cell).
QColor DiskClassColour(int responseClass);

class TDiskGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCell = 12;
    static constexpr int kPitch = 13;

    explicit TDiskGrid(QWidget* parent = nullptr);

    /// The classes to draw from (owned by the page) and the first row in view.
    void Show(const std::vector<std::uint8_t>* classes, std::uint64_t firstRow);
    std::uint64_t FirstRow() const { return m_firstRow; }

    /// Every row of `classes` as a picture, on the same pitch.
    static QImage WholeScan(const std::vector<std::uint8_t>& classes);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const std::vector<std::uint8_t>* m_classes = nullptr;
    std::uint64_t m_firstRow = 0;
};

}  // namespace tessel
