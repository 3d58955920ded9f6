#pragma once
// Paints the temperature chart: the lines of every series, 2 pixels wide in their colours, on a
// copy of the background picture, so the page swaps in the finished picture in one step.
#include <vector>

#include <QImage>

#include "monitor/TemperatureChart.h"

class QPainter;

namespace tessel {

/// The chart's background picture (":/skin/TEMPERATURE_BACK.png"); loaded once.
const QImage& TemperatureChartBackground();

/// Draws the lines on `painter` (in chart coordinates).
void PaintChartLines(QPainter& painter, const std::vector<ChartLine>& lines);

/// The finished chart: the background with the lines over it.
QImage PaintTemperatureChart(const QImage& background, const std::vector<ChartLine>& lines);

}  // namespace tessel
