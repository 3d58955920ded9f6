// Draws the pictures of the Wi-Fi hotspot window in the shell's style (flat, deep and light blue,
// rounded): the hotspot on and off, and the tick beside a key that is long enough; written as PNG
// files into the folder given.
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "ui/skin/SkinPalette.h"

namespace {

using namespace tessel::skin;

// A laptop under three radio arcs; the arcs are lit while the hotspot runs.
QImage Hotspot(bool on) {
    QImage image = Canvas(96, 96);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? kMid : QColor(0xA9, 0xB4, 0xC2));
    painter.drawEllipse(QRectF(2, 2, 92, 92));
    const QColor arcs = on ? QColor(Qt::white) : QColor(0xE4, 0xE9, 0xEF);
    painter.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < 3; ++ring) {
        const double radius = 12 + ring * 9;
        QPen pen(arcs, 5, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(QRectF(48 - radius, 50 - radius, radius * 2, radius * 2), 45 * 16, 90 * 16);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? kAccent : arcs);
    painter.drawEllipse(QRectF(43, 45, 10, 10));
    // The laptop.
    painter.setBrush(arcs);
    painter.drawRoundedRect(QRectF(30, 62, 36, 16), 2, 2);
    painter.drawRoundedRect(QRectF(24, 78, 48, 4), 2, 2);
    return image;
}

QImage Tick() {
    QImage image = Canvas(18, 18);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3C, 0xA5, 0x5C));
    painter.drawEllipse(QRectF(1, 1, 16, 16));
    QPainterPath mark;
    mark.moveTo(5, 9.5);
    mark.lineTo(8, 12.5);
    mark.lineTo(13, 6);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(mark);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    return RunSkinGenerator(argc, argv, "tessel-tools-skin",
                            {
                                {"wifi_on", [] { return Hotspot(true); }},
                                {"wifi_off", [] { return Hotspot(false); }},
                                {"wifi_key_ok", Tick},
                            });
}
