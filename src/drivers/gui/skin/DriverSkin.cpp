// Draws the pictures of the driver page in the shell's style: one 48-pixel icon per kind of
// device, and the two status pictures ("all installed", "drivers to install"), written as PNG files
// into the folder given.
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/skin/SkinPalette.h"

namespace {

using namespace tessel::skin;

// A rounded tile with a simple line drawing of the device on it.
QImage DeviceIcon(const QColor& tile, const std::function<void(QPainter&)>& draw) {
    // The pen and brush set before `draw` leave the callbacks only strokes to add.
    QImage image = Canvas(48, 48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill runs from top to bottom over the tile's height (y 2 to 46), from the tile colour
    // lightened by 30% down to the colour itself.
    QLinearGradient fill(0, 2, 0, 46);
    fill.setColorAt(0, tile.lighter(130));
    fill.setColorAt(1, tile);
    // The border is the tile colour darkened, with factor 125.
    painter.setPen(QPen(tile.darker(125), 1));
    painter.setBrush(fill);
    // The half-pixel offsets put the 1-pixel border on pixel centres. The tile spans 2.5 to 45.5,
    // so its edge stays crisp under antialiasing.
    painter.drawRoundedRect(QRectF(2.5, 2.5, 43, 43), 8, 8);
    // Every device drawing uses this white, 2.4-wide, round-capped pen with no fill. A callback
    // that changed the pen would break that common look.
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    return image;
}

void Phone(QPainter& p) {
    p.drawRoundedRect(QRectF(16, 9, 16, 30), 3, 3);
    p.drawLine(QPointF(22, 34), QPointF(26, 34));
}
void UsbPlug(QPainter& p) {
    p.drawLine(QPointF(24, 10), QPointF(24, 38));
    p.drawLine(QPointF(24, 30), QPointF(16, 23));
    p.drawLine(QPointF(24, 26), QPointF(32, 19));
    p.drawEllipse(QPointF(24, 38), 2.5, 2.5);
    p.drawRect(QRectF(30, 15, 5, 5));
    p.drawEllipse(QPointF(15, 22), 2.5, 2.5);
}
void Video(QPainter& p) {
    p.drawRoundedRect(QRectF(9, 11, 30, 20), 2, 2);
    p.drawLine(QPointF(24, 31), QPointF(24, 37));
    p.drawLine(QPointF(16, 37), QPointF(32, 37));
}
void Modem(QPainter& p) {
    p.drawRoundedRect(QRectF(9, 22, 30, 12), 3, 3);
    p.drawLine(QPointF(30, 22), QPointF(34, 11));
    p.drawPoint(QPointF(15, 28));
    p.drawPoint(QPointF(20, 28));
}
void Network(QPainter& p) {
    // Qt measures arc angles in sixteenths of a degree, so both arcs run from 45° to 135°, the
    // upper quarter. Their centres are both (24, 26): 10+28/2 and 12+28/2. With the dot at (24,
    // 32) below them they form concentric waves.
    p.drawArc(QRectF(10, 12, 28, 28), 45 * 16, 90 * 16);
    p.drawArc(QRectF(16, 18, 16, 16), 45 * 16, 90 * 16);
    p.drawEllipse(QPointF(24, 32), 1.8, 1.8);
}
void System(QPainter& p) {
    p.drawRect(QRectF(15, 15, 18, 18));
    // Three pins per side, at 19, 24 and 29, each running 6 pixels from the chip's edge (15 or 33)
    // out to 9 or 39.
    for (int i = 0; i < 3; ++i) {
        const double at = 19 + i * 5;
        p.drawLine(QPointF(at, 9), QPointF(at, 15));
        p.drawLine(QPointF(at, 33), QPointF(at, 39));
        p.drawLine(QPointF(9, at), QPointF(15, at));
        p.drawLine(QPointF(33, at), QPointF(39, at));
    }
}
void Audio(QPainter& p) {
    QPainterPath speaker;
    speaker.moveTo(12, 20);
    speaker.lineTo(18, 20);
    speaker.lineTo(25, 13);
    speaker.lineTo(25, 35);
    speaker.lineTo(18, 28);
    speaker.lineTo(12, 28);
    speaker.closeSubpath();
    p.drawPath(speaker);
    // Two arcs from -60° to +60° open to the right of the speaker's mouth at x 25. Their centres
    // are x 29 and x 32, so they form two widening sound waves.
    p.drawArc(QRectF(24, 16, 10, 16), -60 * 16, 120 * 16);
    p.drawArc(QRectF(24, 11, 16, 26), -60 * 16, 120 * 16);
}
void Other(QPainter& p) {
    p.drawRoundedRect(QRectF(11, 14, 26, 20), 3, 3);
    p.drawLine(QPointF(17, 24), QPointF(31, 24));
}

// A round status picture: a tick on green, or an arrow into a tray on the accent colour.
QImage Status(bool allFine) {
    QImage image = Canvas(48, 48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The status circle is green when everything is installed; otherwise it takes the shared
    // accent colour, with the same lighter-to-base gradient as the tiles.
    const QColor base = allFine ? QColor(0x2E, 0x9E, 0x4F) : kAccent;
    QLinearGradient fill(0, 2, 0, 46);
    fill.setColorAt(0, base.lighter(130));
    fill.setColorAt(1, base);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(2, 2, 44, 44));
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (allFine) {
        // The tick goes down-right from (13, 25) to (21, 33), then up to (35, 16).
        painter.drawPolyline(QPolygonF({QPointF(13, 25), QPointF(21, 33), QPointF(35, 16)}));
    } else {
        // The shaft runs from y 11 to 29, the arrowhead closes at (24, 30), and the tray is a line
        // at y 36.
        painter.drawLine(QPointF(24, 11), QPointF(24, 29));
        painter.drawPolyline(QPolygonF({QPointF(17, 23), QPointF(24, 30), QPointF(31, 23)}));
        painter.drawLine(QPointF(14, 36), QPointF(34, 36));
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Each name maps to a function that draws its picture. The two USB entries share one drawing
    // and differ only in tile colour: kLight darkened by 15% against kMid.
    return RunSkinGenerator(argc, argv, "driver-skin",
                            {
                                {"drv_phone_device", [] { return DeviceIcon(kMid, Phone); }},
                                {"drv_usb_device2", [] { return DeviceIcon(kLight.darker(115), UsbPlug); }},
                                {"drv_video_device", [] { return DeviceIcon(kMid, Video); }},
                                {"drv_modem_device", [] { return DeviceIcon(kDeep, Modem); }},
                                {"drv_network_device", [] { return DeviceIcon(kMid, Network); }},
                                {"drv_system_device", [] { return DeviceIcon(kDeep, System); }},
                                {"drv_usb_device", [] { return DeviceIcon(kMid, UsbPlug); }},
                                {"drv_audio_device", [] { return DeviceIcon(kMid, Audio); }},
                                {"drv_other_device", [] { return DeviceIcon(QColor(0x7A, 0x8A, 0x9C), Other); }},
                                {"drv_icon_allok", [] { return Status(true); }},
                                {"drv_icon_installable", [] { return Status(false); }},
                            });
}
