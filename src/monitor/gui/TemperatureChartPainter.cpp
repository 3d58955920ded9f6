/*
 * Builds the chart picture. The background is loaded once and cached, and PaintTemperatureChart
 * copies it and draws every line onto the copy, so the cached background stays untouched.
 */
#include "monitor/gui/TemperatureChartPainter.h"

#include <QPainter>
#include <QPoint>

#include "ui/WindowsColour.h"

namespace tessel {

const QImage& TemperatureChartBackground() {
    // As a function-local static, the lambda runs only on the first call. A missing resource falls
    // back to a blank white kChartWidth × kChartHeight picture.
    static const QImage background = [] {
        QImage image(":/skin/TEMPERATURE_BACK.png");
        if (image.isNull()) {
            image = QImage(kChartWidth, kChartHeight, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
        }
        // Converting to premultiplied ARGB keeps the cached picture in one format, whichever
        // branch produced it.
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }();
    return background;
}

void PaintChartLines(QPainter& painter, const std::vector<ChartLine>& lines) {
    // The point buffer is shared by all lines and cleared for each one, so its capacity carries
    // over.
    std::vector<QPoint> points;
    for (const ChartLine& line : lines) {
        // A line needs a second drawn sample; one sample only sets where the line would start.
        if (line.points.size() < 2) continue;
        painter.setPen(QPen(FromWindowsColour(line.colour), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        points.clear();
        for (const ChartPoint& point : line.points) points.emplace_back(point.x, point.y);
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
}

QImage PaintTemperatureChart(const QImage& background, const std::vector<ChartLine>& lines) {
    // copy() makes a deep copy, so painting never writes into the shared background.
    QImage chart = background.copy();
    QPainter painter(&chart);
    PaintChartLines(painter, lines);
    return chart;
}

}  // namespace tessel
