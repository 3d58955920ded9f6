// Draws the pictures of the temperature page and the pop-ups in Tessel's own style: the chart's
// background with its grid and axis labels, the legend swatches, the status marks and the pop-up
// backgrounds. Written as PNG files into the folder given; nothing is copied from elsewhere.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/skin/SkinPalette.h"

namespace {

using namespace tessel::skin;

// The chart's plot: x from 6 (five minutes ago) to 485 (now), y from 202 (0) up to 2 (120 ℃).
constexpr int kChartWidth = 491;
constexpr int kChartHeight = 208;
constexpr int kPlotLeft = 6;
constexpr int kPlotRight = 485;
constexpr int kPlotTop = 2;
constexpr int kPlotBottom = 202;

QImage ChartBack() {
    QImage image = Canvas(kChartWidth, kChartHeight);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 0, kChartHeight);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, kPaper);
    painter.fillRect(image.rect(), fill);
    painter.setPen(QPen(kLine, 1));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));

    // Horizontal rules every 30 ℃, vertical ones every minute (12 samples of 7.983 pixels); the page
    // writes the axis labels beside the picture.
    for (int step = 0; step <= 4; ++step) {
        const int y = kPlotBottom - step * (kPlotBottom - kPlotTop) / 4;
        painter.setPen(QPen(step == 0 ? kMid : kLine, 1, step == 0 ? Qt::SolidLine : Qt::DashLine));
        painter.drawLine(kPlotLeft, y, kPlotRight, y);
    }
    for (int minute = 1; minute < 5; ++minute) {
        const int x = kPlotRight - static_cast<int>(minute * 479.0 / 5 + 0.5);
        painter.setPen(QPen(kLine, 1, Qt::DotLine));
        painter.drawLine(x, kPlotTop, x, kPlotBottom);
    }
    return image;
}

// A legend swatch: a rounded bar in the series' colour with a light mark of its kind.
QImage LegendSwatch(QColor colour, int kind) {
    QImage image = Canvas(22, 14);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(1, 2, 20, 10), 3, 3);
    painter.setPen(QPen(Qt::white, 1.4));
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
        case 0:  // a chip
            painter.drawRect(QRectF(8, 4.5, 6, 5));
            break;
        case 1:  // a card
            painter.drawRect(QRectF(6, 5, 10, 4));
            break;
        case 2:  // a disk platter
            painter.drawEllipse(QRectF(8, 4, 6, 6));
            break;
        case 3:  // a board trace
            painter.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(9, 5), QPointF(13, 5), QPointF(17, 9)}));
            break;
        default:  // fan blades
            painter.drawLine(QPointF(7, 4.5), QPointF(15, 9.5));
            painter.drawLine(QPointF(7, 9.5), QPointF(15, 4.5));
            break;
    }
    return image;
}

// The series colours are Windows colours (0x00BBGGRR).
QColor Bgr(unsigned colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

QImage StatusMark(bool normal) {
    QImage image = Canvas(32, 32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(normal ? Bgr(2465878) : Bgr(13260));
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    painter.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (normal) {
        painter.drawPolyline(QPolygonF({QPointF(9.5, 16.5), QPointF(14, 21), QPointF(22.5, 11.5)}));
    } else {
        painter.drawLine(QPointF(16, 9), QPointF(16, 18));
        painter.drawPoint(QPointF(16, 23));
    }
    return image;
}

// A pop-up: a deep title band over a light body; warnings carry a thin accent line and a faint
// thermometer behind the text.
QImage PopupBack(int width, int height, bool warning) {
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 0, 0, height);
    body.setColorAt(0, Qt::white);
    body.setColorAt(1, kPaper);
    painter.fillRect(image.rect(), body);
    QLinearGradient title(0, 0, width, 0);
    title.setColorAt(0, kDeep);
    title.setColorAt(1, kMid);
    painter.fillRect(QRect(0, 0, width, 24), title);
    if (warning) {
        painter.fillRect(QRect(0, 24, width, 2), kAccent);
        QPainterPath thermometer;
        thermometer.addRoundedRect(QRectF(width - 34, 40, 10, 50), 5, 5);
        thermometer.addEllipse(QRectF(width - 38, 84, 18, 18));
        painter.fillPath(thermometer, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 40));
    }
    painter.setPen(QPen(kMid, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
    return image;
}

// The taskbar bar's fill: a glossy bar of one colour, stretched to the value's width.
QImage BarFillPicture(QColor colour) {
    QImage image = Canvas(8, 16);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 0, 16);
    fill.setColorAt(0, colour.lighter(135));
    fill.setColorAt(0.5, colour);
    fill.setColorAt(1, colour.darker(115));
    painter.fillRect(image.rect(), fill);
    return image;
}

// The taskbar bar's frame, 116 × 20: a dark rounded body; the battery's has a tip on the right.
QImage BarFrame(bool battery) {
    QImage image = Canvas(116, 20);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int body = battery ? 113 : 116;
    painter.setPen(QPen(kLight, 1));
    painter.setBrush(QColor(0x1A, 0x2A, 0x44));
    painter.drawRoundedRect(QRectF(0.5, 0.5, body - 1, 19), 3, 3);
    if (battery) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kLight);
        painter.drawRect(QRectF(body, 4, 3, 12));
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    return RunSkinGenerator(argc, argv, "monitor-skin",
                            {
                                {"TEMPERATURE_BACK", ChartBack},
                                {"TEMPERATURE_LEGEND_CPU", [] { return LegendSwatch(Bgr(1844415), 0); }},
                                {"TEMPERATURE_LEGEND_GPU", [] { return LegendSwatch(Bgr(11882950), 1); }},
                                {"TEMPERATURE_LEGEND_HARDDISK", [] { return LegendSwatch(Bgr(13333556), 2); }},
                                {"TEMPERATURE_LEGEND_MOTHERBOARD", [] { return LegendSwatch(Bgr(4101924), 3); }},
                                {"TEMPERATURE_LEGEND_FAN", [] { return LegendSwatch(Bgr(1481163), 4); }},
                                {"TEMPERATURE_STATUS_NORMAL", [] { return StatusMark(true); }},
                                {"TEMPERATURE_STATUS_ABNORMAL", [] { return StatusMark(false); }},
                                {"POPUP_WARNING_BACKGROUND", [] { return PopupBack(300, 130, true); }},
                                {"POPUP_MEMDEFRAG_BACKGROUND", [] { return PopupBack(300, 60, false); }},
                                {"deskband_blue", [] { return BarFillPicture(QColor(0x2F, 0x8C, 0xE8)); }},
                                {"deskband_green", [] { return BarFillPicture(QColor(0x3C, 0xB3, 0x4A)); }},
                                {"deskband_red", [] { return BarFillPicture(QColor(0xE0, 0x3A, 0x2F)); }},
                                {"deskband_temperature", [] { return BarFrame(false); }},
                                {"deskband_battery", [] { return BarFrame(true); }},
                            });
}
