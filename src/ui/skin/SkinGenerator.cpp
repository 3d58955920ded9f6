// Draws Tessel's own skin: every picture the windows name, in one visual style (deep blue, a light
// accent, rounded forms), written as PNG files into the folder given. The build runs it and
// compiles the pictures in as Qt resources under ":/skin/<name>.png"; nothing here is copied from
// elsewhere.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "ui/skin/SkinPalette.h"

namespace {

using namespace tessel::skin;

QImage Banner() {
    QImage image = Canvas(800, 64);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 800, 64);
    gradient.setColorAt(0, kDeep);
    gradient.setColorAt(1, kMid);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 28), 1));
    for (int x = -64; x < 800; x += 24) painter.drawLine(x, 64, x + 64, 0);
    DrawMark(painter, QRectF(14, 14, 36, 36));
    QFont font("DejaVu Sans");
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(60, 0, 300, 64), Qt::AlignVCenter | Qt::AlignLeft, "Tessel");
    return image;
}

// A page tab in one of its states: 0 normal, 2 hover, 4 selected, 5 disabled.
QImage Tab(int state) {
    QImage image = Canvas(88, 34);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(1, 2, 86, 40), 7, 7);  // open at the bottom
    switch (state) {
        case 4: {
            QLinearGradient fill(0, 0, 0, 34);
            fill.setColorAt(0, Qt::white);
            fill.setColorAt(1, QColor(0xEE, 0xF4, 0xFB));
            painter.fillPath(shape, fill);
            painter.setPen(QPen(kAccent, 3));
            painter.drawLine(QPointF(12, 3), QPointF(76, 3));
            break;
        }
        case 2:
            painter.fillPath(shape, QColor(255, 255, 255, 70));
            break;
        case 5:
            painter.fillPath(shape, QColor(255, 255, 255, 12));
            break;
        default:
            painter.fillPath(shape, QColor(255, 255, 255, 34));
            break;
    }
    return image;
}

QImage Icon(int size) {
    QImage image = Canvas(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDeep);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
    DrawMark(painter, QRectF(size * 0.18, size * 0.18, size * 0.64, size * 0.64));
    return image;
}

QImage ProgressLogo() {
    QImage image = Canvas(64, 64);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(32, 32, 32);
    glow.setColorAt(0, QColor(kLight.red(), kLight.green(), kLight.blue(), 90));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(image.rect(), glow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDeep);
    painter.drawEllipse(QRectF(8, 8, 48, 48));
    DrawMark(painter, QRectF(20, 20, 24, 24));
    return image;
}

// The drop shadow: black fading out towards the edges.
QImage Shadow() {
    QImage image = Canvas(24, 24);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const int edge = std::min(std::min(x, 23 - x), std::min(y, 23 - y));
            const int alpha = std::min(80, edge * 14);
            image.setPixelColor(x, y, QColor(0, 0, 0, alpha));
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    return RunSkinGenerator(argc, argv, "tessel-skin-generator",
                            {
                                {"topbanner", Banner},
                                {"tab_normal", [] { return Tab(0); }},
                                {"tab_hover", [] { return Tab(2); }},
                                {"tab_down", [] { return Tab(4); }},
                                {"tab_disabled", [] { return Tab(5); }},
                                {"MAINICON", [] { return Icon(48); }},
                                {"TrayIcon", [] { return Icon(32); }},
                                {"progresstessel", ProgressLogo},
                                {"ShadowImage", Shadow},
                            });
}
