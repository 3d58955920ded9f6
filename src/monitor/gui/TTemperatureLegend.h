#pragma once
// The chart's legend: one row per series with its picture and caption; expanded, the run's
// highest, lowest and average value beside them.
#include <vector>

#include <QWidget>

#include "monitor/TemperatureChart.h"

namespace tessel {

class TTemperatureLegend : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;

    explicit TTemperatureLegend(QWidget* parent = nullptr);
    /// Takes new rows; the height becomes the row count times the row height.
    void SetRows(std::vector<LegendRow> rows);
    const std::vector<LegendRow>& Rows() const { return m_rows; }
    void SetExpanded(bool expanded);
    bool Expanded() const { return m_expanded; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FitSize();

    std::vector<LegendRow> m_rows;
    bool m_expanded = false;
};

}  // namespace tessel
