// Draws the pictures of the power-save page and of the away-mode confirmation in the shell's style
// (flat, deep and light blue, rounded, the orange accent only on the warning sign), written as PNG
// files into the folder given.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/skin/SkinPalette.h"

namespace {

using namespace tessel::skin;

// One block of the performance and consumption bars.
QImage BarBlock(bool lit) {
    // One block is 18 by 14 pixels, with its body inset by 1 pixel on each side (16 by 12 at 1,1)
    // and corner radius 3, so that neighbouring blocks in a bar show a gap.
    QImage image = Canvas(18, 14);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (lit) {
        // The lit block's gradient runs top to bottom over the full 14-pixel height, from kLight
        // at the top to kMid at the bottom. An unlit block is flat kLine.
        QLinearGradient fill(0, 0, 0, 14);
        fill.setColorAt(0, kLight);
        fill.setColorAt(1, kMid);
        painter.setBrush(fill);
    } else {
        painter.setBrush(kLine);
    }
    painter.drawRoundedRect(QRectF(1, 1, 16, 12), 3, 3);
    return image;
}

// A picture button of three frames stacked vertically: normal, hover, pressed.
QImage ButtonFrames(int width, int height, const QColor& base) {
    // The image is three frames tall, and frame f covers rows f*height to (f+1)*height. With width
    // 100 and height 30, frame 1's box starts at (1,31) and is 98 by 28.
    QImage image = Canvas(width, height * 3);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int frame = 0; frame < 3; ++frame) {
        const QRectF box(1, frame * height + 1, width - 2, height - 2);
        QLinearGradient fill(0, box.top(), 0, box.bottom());
        // The top colour picks the state: hover is lighter(125), pressed is darker(115) and normal
        // is lighter(110). The bottom colour is base except when pressed (darker(125)), so the
        // pressed frame is darker throughout. All three frames share the darker(130) outline.
        const QColor top = frame == 1 ? base.lighter(125) : (frame == 2 ? base.darker(115) : base.lighter(110));
        fill.setColorAt(0, top);
        fill.setColorAt(1, frame == 2 ? base.darker(125) : base);
        painter.setPen(QPen(base.darker(130), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 6, 6);
    }
    return image;
}

// Common setup for the 16 by 16 icons: antialiased, a 1.4-pixel kMid outline and no fill. The
// drawing callbacks may change the pen or brush afterwards, because nothing restores them before
// the image is returned.
QImage SmallIcon(const std::function<void(QPainter&)>& draw) {
    QImage image = Canvas(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kMid, 1.4));
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    return image;
}

// The screen outline, stand and foot shared by ScreenSaver and DisplayOff, drawn with whatever pen
// the caller has set.
void Monitor(QPainter& painter) {
    painter.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1.5, 1.5);
    painter.drawLine(QPointF(8, 11.5), QPointF(8, 14));
    painter.drawLine(QPointF(5, 14.5), QPointF(11, 14.5));
}

QImage Wallpaper() {
    return SmallIcon([](QPainter& painter) {
        painter.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
        // The hills start and end on y=13, the frame's lower edge. fillPath fills them with kLight
        // and draws no outline. The sun after it is filled kLight and still outlined by the kMid
        // pen.
        QPainterPath hills;
        hills.moveTo(2, 13);
        hills.lineTo(6, 8);
        hills.lineTo(9, 11);
        hills.lineTo(11, 9);
        hills.lineTo(14, 13);
        painter.fillPath(hills, kLight);
        painter.setBrush(kLight);
        painter.drawEllipse(QPointF(11, 5.5), 1.3, 1.3);
    });
}

QImage ScreenSaver() {
    return SmallIcon([](QPainter& painter) {
        Monitor(painter);
        painter.setPen(QPen(kLight, 1.2));
        // Qt arc angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of the
        // 7 by 5 ellipse.
        painter.drawArc(QRectF(4.5, 4, 7, 5), 0, 180 * 16);
    });
}

QImage Brightness() {
    return SmallIcon([](QPainter& painter) {
        painter.setBrush(kLight);
        painter.drawEllipse(QPointF(8, 8), 3, 3);
        // Eight rays 45 degrees apart, each drawn from radius 4.8 to 6.8 around the centre, clear
        // of the disc of radius 3. save and restore keep each translate and rotate from adding to
        // the next.
        for (int ray = 0; ray < 8; ++ray) {
            painter.save();
            painter.translate(8, 8);
            painter.rotate(ray * 45.0);
            painter.drawLine(QPointF(0, 4.8), QPointF(0, 6.8));
            painter.restore();
        }
    });
}

QImage Standby() {
    return SmallIcon([](QPainter& painter) {
        QPainterPath moon;
        // The crescent is a radius-6 circle minus a radius-5 circle moved up and right. fillPath
        // uses no pen, so it has no outline.
        moon.addEllipse(QPointF(8, 8), 6, 6);
        QPainterPath bite;
        bite.addEllipse(QPointF(11, 5.5), 5, 5);
        painter.fillPath(moon.subtracted(bite), kMid);
    });
}

QImage DisplayOff() {
    return SmallIcon([](QPainter& painter) {
        Monitor(painter);
        painter.setPen(QPen(kDeep, 1.2));
        // The arc starts at 120 degrees and sweeps 300, ending at 60. This leaves a gap at the
        // top, where the vertical line from y 3.8 to 6.5 stands, forming a power sign.
        painter.drawArc(QRectF(5.5, 4.5, 5, 5), 120 * 16, 300 * 16);
        painter.drawLine(QPointF(8, 3.8), QPointF(8, 6.5));
    });
}

QImage Exclamation() {
    // A 60 by 60 triangle with its apex at (30,5) and its base on y=53. It has a 4-pixel,
    // round-joined outline in kAccent.darker(115). The white bar and dot are drawn with no pen.
    QImage image = Canvas(60, 60);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(30, 5);
    triangle.lineTo(56, 53);
    triangle.lineTo(4, 53);
    triangle.closeSubpath();
    painter.setPen(QPen(kAccent.darker(115), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(kAccent);
    painter.drawPath(triangle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(27, 20, 6, 20), 3, 3);
    painter.drawEllipse(QPointF(30, 46), 3.5, 3.5);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Each image name is paired with the function that draws it. The two button entries differ
    // only in width (100 and 120).
    return RunSkinGenerator(argc, argv, "powersave-skin",
                            {
                                {"POWERSAVE_PROGRESS_ENABLE", [] { return BarBlock(true); }},
                                {"POWERSAVE_PROGRESS_DISABLE", [] { return BarBlock(false); }},
                                {"POWERSAVE_START_SAVE", [] { return ButtonFrames(100, 30, kMid); }},
                                {"POWERSAVE_AWAY_MODE", [] { return ButtonFrames(120, 30, kMid); }},
                                {"POWERSAVE_SET_WALLPAPER", Wallpaper},
                                {"POWERSAVE_SET_SCREENSAVER", ScreenSaver},
                                {"POWERSAVE_SET_BRIGHTNESS", Brightness},
                                {"POWERSAVE_SET_STANDBY", Standby},
                                {"POWERSAVE_SET_DISPLAYOFF", DisplayOff},
                                {"ICON_EXCLAMATION_60", Exclamation},
                            });
}
