// Draws the benchmark page's pictures: the digits of the total, the medals, the score badges, the
// frames of the "measuring" animation, the page's own tabs and its button. Written as PNG files
// into the folder given; the build compiles them in under ":/skin/<name>.png".
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

#include "ui/skin/SkinPalette.h"

namespace {

using namespace tessel::skin;

// One digit of the total: deep blue figures with a lighter top, on a transparent cell, so the
// page's background shows between them.
QImage Digit(int digit) {
    // The canvas is 28 by 44 pixels, the cell each digit of the total takes, so the pictures sit
    // side by side at equal spacing.
    QImage image = Canvas(28, 44);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(40);
    font.setBold(true);
    QPainterPath path;
    // addText puts the baseline at y 0, so the glyph lies mostly above zero; the bounds read next
    // are what bring it back into the cell.
    path.addText(0, 0, font, QString::number(digit));
    const QRectF bounds = path.boundingRect();
    // Centres the glyph's box in the cell: for a box 22 wide starting at x 1, the shift is (28 -
    // 22) / 2 - 1 = 2, so the glyph spans x 3 to 25; the same is done vertically against 44.
    path.translate((28 - bounds.width()) / 2 - bounds.left(), (44 - bounds.height()) / 2 - bounds.top());
    // The gradient runs over y 4 to 40, about the height of the centred glyph, so kMid sits at its
    // top and kDeep at its foot; beyond that range the end colours carry on.
    QLinearGradient fill(0, 4, 0, 40);
    fill.setColorAt(0, kMid);
    fill.setColorAt(1, kDeep);
    painter.fillPath(path, fill);
    return image;
}

// A medal on a ribbon: `metal` and `shine` give the disc, `word` its centre; a grey outline with a
// question mark when there is no score.
QImage Medal(QColor metal, QColor shine, bool none) {
    QImage image = Canvas(120, 120);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Without a score both ribbon halves are the line grey, the right one 10% darker; with one
    // they take kMid and kLight.
    const QColor ribbonLeft = none ? kLine : kMid;
    const QColor ribbonRight = none ? kLine.darker(110) : kLight;
    // The two strips cross below the top edge, each slanting toward the other side's middle; they
    // are filled before the disc so its upper part covers their lower ends.
    QPainterPath left;
    left.moveTo(34, 0);
    left.lineTo(56, 0);
    left.lineTo(66, 46);
    left.lineTo(48, 52);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(64, 0);
    right.lineTo(86, 0);
    right.lineTo(72, 52);
    right.lineTo(54, 46);
    right.closeSubpath();
    painter.fillPath(left, ribbonLeft);
    painter.fillPath(right, ribbonRight);

    // 76 pixels wide from x 22, the disc's centre is at x 60, the canvas's middle; its top at 34
    // leaves the ribbons visible above it.
    const QRectF disc(22, 34, 76, 76);
    // The no-score medal returns here: dashed outline and a "?" only, without the gradient, inner
    // ring or star.
    if (none) {
        painter.setBrush(QColor(0xEE, 0xF1, 0xF5));
        painter.setPen(QPen(kLine, 3, Qt::DashLine));
        painter.drawEllipse(disc);
        QFont font("DejaVu Sans");
        font.setPixelSize(38);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(kLine.darker(120));
        painter.drawText(disc, Qt::AlignCenter, "?");
        return image;
    }
    // The gradient's centre lies 12 left and 14 above the disc's centre (at 48, 58), so the shine
    // colour falls toward the upper left and reaches `metal` 60 pixels out.
    QRadialGradient gradient(disc.center() - QPointF(12, 14), 60);
    gradient.setColorAt(0, shine);
    gradient.setColorAt(1, metal);
    painter.setBrush(gradient);
    painter.setPen(QPen(metal.darker(125), 3));
    painter.drawEllipse(disc);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 120), 2));
    // A faint white ring 9 pixels inside the rim.
    painter.drawEllipse(disc.adjusted(9, 9, -9, -9));
    // A five-pointed star in the middle.
    QPainterPath star;
    const QPointF centre = disc.center();
    // Ten points alternate between an outer radius of 20 and an inner one of 8.5, 36 degrees
    // apart; starting at -90 degrees puts the first tip straight above the centre, and i = 1 lands
    // at -54 degrees on the inner radius.
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 20.0 : 8.5;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0) {
            star.moveTo(point);
        } else {
            star.lineTo(point);
        }
    }
    star.closeSubpath();
    painter.fillPath(star, QColor(255, 255, 255, 210));
    return image;
}

// The pill behind a sub-score.
QImage Badge(QColor colour) {
    QImage image = Canvas(76, 22);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 22);
    fill.setColorAt(0, colour.lighter(115));
    fill.setColorAt(1, colour);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // A corner radius of 10 on a 21-pixel height makes both ends nearly half circles.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 75, 21), 10, 10);
    return image;
}

// One frame of the measuring animation: a gauge whose needle sweeps while a ring of dots turns.
QImage Benching(int frame) {
    QImage image = Canvas(120, 120);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(60, 64);
    // Eight dots 45 degrees apart on a 48-pixel circle, starting at the right; since y grows
    // downward they go round clockwise.
    for (int i = 0; i < 8; ++i) {
        const double angle = i * std::numbers::pi / 4;
        const QPointF dot(centre.x() + 48 * std::cos(angle), centre.y() + 48 * std::sin(angle));
        // `age` counts how many frames ago a dot was lit; adding 8 keeps the remainder in 0..7 for
        // frames and dots 0..7. At frame 3, dot 3 has age 0 and is drawn large in kAccent, dot 2
        // has age 1 (alpha 196) and dot 4 age 7 (alpha 52), so the lit dot moves one step per
        // frame with a fading tail.
        const int age = (frame - i + 8) % 8;
        QColor colour = age == 0 ? kAccent : kLight;
        colour.setAlpha(age == 0 ? 255 : 220 - age * 24);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(dot, age == 0 ? 6.0 : 4.5, age == 0 ? 6.0 : 4.5);
    }
    // The face, radius 32, is drawn after the dots; the dot ring's inner edge at 42 keeps the two
    // apart.
    painter.setBrush(kPaper);
    painter.setPen(QPen(kMid, 4));
    painter.drawEllipse(centre, 32, 32);
    painter.setPen(QPen(kLine, 2));
    // Seven ticks from 135 through 405 degrees in 45-degree steps: a 270-degree scale with its gap
    // at the bottom.
    for (int i = 0; i <= 6; ++i) {
        const double angle = std::numbers::pi * (0.75 + i * 0.25);
        painter.drawLine(QPointF(centre.x() + 24 * std::cos(angle), centre.y() + 24 * std::sin(angle)),
                         QPointF(centre.x() + 29 * std::cos(angle), centre.y() + 29 * std::sin(angle)));
    }
    // The needle's angle spans the ticks by |sin(frame·π/8)|: frame 0 points at the first tick,
    // frame 4 at the last, frame 2 about 0.71 along, and frame 7 (about 0.38) leads back toward
    // frame 0, so the eight frames loop.
    const double sweep = std::numbers::pi * (0.75 + 1.5 * std::abs(std::sin(frame * std::numbers::pi / 8)));
    painter.setPen(QPen(kDeep, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, QPointF(centre.x() + 24 * std::cos(sweep), centre.y() + 24 * std::sin(sweep)));
    painter.setBrush(kDeep);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(centre, 4, 4);
    return image;
}

// A tab of the page's own tab row: 0 normal, 2 hover, 4 selected, 5 disabled.
QImage Tab(int state) {
    QImage image = Canvas(112, 30);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape is 38 pixels tall on a 30-pixel canvas, so its lower corners and bottom edge fall
    // outside the image.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, 111, 38), 6, 6);  // open at the bottom
    // Only states 2, 4 and 5 have their own look; any other value, 0 included, gets the normal
    // fill. Only the selected tab gets the outline and the 2-pixel accent line along its top.
    switch (state) {
        case 4:
            painter.fillPath(shape, Qt::white);
            painter.setPen(QPen(kLine, 1));
            painter.drawPath(shape);
            painter.setPen(QPen(kAccent, 2));
            painter.drawLine(QPointF(14, 2), QPointF(98, 2));
            break;
        case 2:
            painter.fillPath(shape, QColor(0xDD, 0xEA, 0xF7));
            break;
        case 5:
            painter.fillPath(shape, QColor(0xE6, 0xE9, 0xED));
            break;
        default:
            painter.fillPath(shape, QColor(0xD0, 0xE0, 0xF1));
            break;
    }
    return image;
}

// The start, again and cancel button: four frames, normal, hover, down and disabled, one above the
// other.
QImage Button() {
    constexpr int kWidth = 112;
    constexpr int kHeight = 32;
    QImage image = Canvas(kWidth, kHeight * 4);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tops[] = {kLight, kLight.lighter(112), kMid, QColor(0xD5, 0xDA, 0xE0)};
    const QColor bottoms[] = {kMid, kMid.lighter(112), kDeep, QColor(0xB8, 0xBF, 0xC8)};
    // Frame n fills rows n·32 to n·32 + 31, inset one pixel: the down frame (2) is the box from y
    // 65 to 95. The colour arrays are indexed by frame in the order normal, hover, down, disabled,
    // and only the disabled frame gets the grey border.
    for (int frame = 0; frame < 4; ++frame) {
        const QRectF box(1, frame * kHeight + 1, kWidth - 2, kHeight - 2);
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, tops[frame]);
        fill.setColorAt(1, bottoms[frame]);
        painter.setPen(QPen(frame == 3 ? QColor(0xA8, 0xB0, 0xBA) : kDeep, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 7, 7);
    }
    return image;
}

}  // namespace

// Each name pairs with a function that draws that picture; the tab states 0, 2, 4 and 5 become
// normal, hover, down and disabled. The medal lambdas capture the metal colours by reference, and
// main's locals last until RunSkinGenerator returns.
int main(int argc, char** argv) {
    const QColor copper(0xB0, 0x6A, 0x32);
    const QColor silver(0x9A, 0xA6, 0xB4);
    const QColor gold(0xE0, 0xA8, 0x1E);
    return RunSkinGenerator(argc, argv, "benchmark-skin",
                            {
                                {"digit0", [] { return Digit(0); }},
                                {"digit1", [] { return Digit(1); }},
                                {"digit2", [] { return Digit(2); }},
                                {"digit3", [] { return Digit(3); }},
                                {"digit4", [] { return Digit(4); }},
                                {"digit5", [] { return Digit(5); }},
                                {"digit6", [] { return Digit(6); }},
                                {"digit7", [] { return Digit(7); }},
                                {"digit8", [] { return Digit(8); }},
                                {"digit9", [] { return Digit(9); }},
                                {"pc_none", [] { return Medal(kLine, kPaper, true); }},
                                {"pc_copper", [&] { return Medal(copper, copper.lighter(150), false); }},
                                {"pc_silver", [&] { return Medal(silver, silver.lighter(135), false); }},
                                {"pc_gold", [&] { return Medal(gold, gold.lighter(140), false); }},
                                {"scorebg_green", [] { return Badge(QColor(0x3C, 0xA5, 0x5C)); }},
                                {"scorebg_yellow", [] { return Badge(QColor(0xE0, 0x9A, 0x1E)); }},
                                {"scorebg_blue", [] { return Badge(kMid); }},
                                {"benching0", [] { return Benching(0); }},
                                {"benching1", [] { return Benching(1); }},
                                {"benching2", [] { return Benching(2); }},
                                {"benching3", [] { return Benching(3); }},
                                {"benching4", [] { return Benching(4); }},
                                {"benching5", [] { return Benching(5); }},
                                {"benching6", [] { return Benching(6); }},
                                {"benching7", [] { return Benching(7); }},
                                {"perf_tab_normal", [] { return Tab(0); }},
                                {"perf_tab_hover", [] { return Tab(2); }},
                                {"perf_tab_down", [] { return Tab(4); }},
                                {"perf_tab_disabled", [] { return Tab(5); }},
                                {"bench_button", [] { return Button(); }},
                            });
}
