// Draws Tessel's own skin: every picture the windows name, in one visual style (deep blue, a light
// accent, rounded forms), written as PNG files into the folder given. The build runs it and
// compiles the pictures in as Qt resources under ":/skin/<name>.png"; nothing here is copied from
// elsewhere.
#include <array>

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

// The looks of a control under the pointer, in the order of their pictures.
enum Look { kNormal = 0, kHover = 1, kDown = 2, kDisabled = 3 };

// A fill from `top` at the top of `height` pixels to `bottom` at its foot.
QLinearGradient Vertical(qreal height, QColor top, QColor bottom) {
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    return fill;
}

// A two-pixel line with round ends through three points: the tick, the chevron.
void Stroke(QPainter& painter, QColor colour, const std::array<QPointF, 3>& points) {
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
}

// The box of a check box (square) or radio button (round), 16 × 16: white while unchecked, blue with
// a white tick (or a blue dot on white) while checked; lighter under the pointer, deeper held down,
// grey disabled.
QImage CheckMark(bool round, bool checked, Look look) {
    QImage image = Canvas(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor borders[] = {QColor(0x9C, 0xB5, 0xD1), kMid, kDeep, QColor(0xC8, 0xCE, 0xD6)};
    const QColor blanks[] = {Qt::white, QColor(0xEE, 0xF5, 0xFD), QColor(0xD6, 0xE6, 0xF7), QColor(0xEE, 0xF0, 0xF3)};
    const QColor inks[] = {kMid, kMid.lighter(115), kDeep, QColor(0xB4, 0xBE, 0xCA)};
    const QRectF box(0.5, 0.5, 15, 15);
    const bool filled = checked && !round;
    painter.setPen(QPen(checked ? inks[look].darker(112) : borders[look], 1));
    painter.setBrush(filled ? inks[look] : blanks[look]);
    if (round) {
        painter.drawEllipse(box);
    } else {
        painter.drawRoundedRect(box, 3, 3);
    }
    if (!checked) return image;
    if (round) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(inks[look]);
        painter.drawEllipse(QPointF(8, 8), 4, 4);
        return image;
    }
    Stroke(painter, Qt::white, {QPointF(4, 8.5), QPointF(7, 11.5), QPointF(12, 5)});
    return image;
}

// One face of the image button, 16 × 28, before it is cut into its left end (6 pixels), middle
// (4) and right end (6): a rounded blue bar, lighter under the pointer, deeper held down.
QImage ButtonFace(Look look) {
    QImage image = Canvas(16, 28);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tops[] = {kLight, kLight.lighter(112), kMid};
    const QColor bottoms[] = {kMid, kMid.lighter(112), kDeep};
    painter.setPen(QPen(kDeep, 1));
    painter.setBrush(Vertical(28, tops[look], bottoms[look]));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 27), 5, 5);
    return image;
}

QImage ButtonPiece(Look look, int left, int width) {
    return ButtonFace(look).copy(left, 0, width, 28);
}

// The drop button of a combo box, 20 × 22: a chevron right of a thin rule.
QImage ComboButton(Look look) {
    QImage image = Canvas(20, 22);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tops[] = {Qt::white, QColor(0xEE, 0xF5, 0xFD), QColor(0xC9, 0xDD, 0xF3)};
    const QColor bottoms[] = {kPaper, QColor(0xD6, 0xE6, 0xF7), QColor(0xB5, 0xCF, 0xEC)};
    painter.fillRect(image.rect(), Vertical(22, tops[look], bottoms[look]));
    painter.setPen(QPen(kLine, 1));
    painter.drawLine(QPointF(0.5, 0), QPointF(0.5, 22));
    Stroke(painter, look == kDown ? kDeep : kMid, {QPointF(6, 9), QPointF(10, 13), QPointF(14, 9)});
    return image;
}

// The background of a list item, 40 × 20: selected, a blue field with an accent at its left edge;
// under the pointer, a faint one.
QImage ListItem(bool focus) {
    QImage image = Canvas(40, 20);
    QPainter painter(&image);
    if (!focus) {
        painter.fillRect(image.rect(), QColor(0xE8, 0xF1, 0xFB));
        return image;
    }
    painter.fillRect(image.rect(), Vertical(20, QColor(0xDC, 0xEB, 0xFA), QColor(0xC6, 0xDC, 0xF4)));
    painter.fillRect(QRect(0, 0, 3, 20), kMid);
    return image;
}

// A rounded bar of `width` × `height` (the progress bar's background, its bar, the track bar's
// groove): filled with `top` to `bottom`, outlined in `line` unless that is transparent.
QImage Bar(int width, int height, QColor top, QColor bottom, QColor line) {
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(line.alpha() == 0 ? QPen(Qt::NoPen) : QPen(line, 1));
    painter.setBrush(Vertical(height, top, bottom));
    const qreal radius = (height - 1) / 2.0;
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), radius, radius);
    return image;
}

// The mark of a track bar, 14 × 14: a white knob ringed in blue.
QImage TrackMark() {
    QImage image = Canvas(14, 14);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kMid, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(1, 1, 12, 12));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMid);
    painter.drawEllipse(QPointF(7, 7), 2, 2);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    return RunSkinGenerator(
        argc, argv, "tessel-skin-generator",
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
            {"checkbox_check", [] { return CheckMark(false, true, kNormal); }},
            {"checkbox_uncheck", [] { return CheckMark(false, false, kNormal); }},
            {"checkbox_check_hover", [] { return CheckMark(false, true, kHover); }},
            {"checkbox_uncheck_hover", [] { return CheckMark(false, false, kHover); }},
            {"checkbox_check_down", [] { return CheckMark(false, true, kDown); }},
            {"checkbox_uncheck_down", [] { return CheckMark(false, false, kDown); }},
            {"checkbox_check_disabled", [] { return CheckMark(false, true, kDisabled); }},
            {"checkbox_uncheck_disabled", [] { return CheckMark(false, false, kDisabled); }},
            {"radio_check", [] { return CheckMark(true, true, kNormal); }},
            {"radio_uncheck", [] { return CheckMark(true, false, kNormal); }},
            {"radio_check_hover", [] { return CheckMark(true, true, kHover); }},
            {"radio_uncheck_hover", [] { return CheckMark(true, false, kHover); }},
            {"radio_check_down", [] { return CheckMark(true, true, kDown); }},
            {"radio_uncheck_down", [] { return CheckMark(true, false, kDown); }},
            {"radio_check_disabled", [] { return CheckMark(true, true, kDisabled); }},
            {"radio_uncheck_disabled", [] { return CheckMark(true, false, kDisabled); }},
            {"imagebutton_normal_left", [] { return ButtonPiece(kNormal, 0, 6); }},
            {"imagebutton_normal", [] { return ButtonPiece(kNormal, 6, 4); }},
            {"imagebutton_normal_right", [] { return ButtonPiece(kNormal, 10, 6); }},
            {"imagebutton_hover_left", [] { return ButtonPiece(kHover, 0, 6); }},
            {"imagebutton_hover", [] { return ButtonPiece(kHover, 6, 4); }},
            {"imagebutton_hover_right", [] { return ButtonPiece(kHover, 10, 6); }},
            {"imagebutton_down_left", [] { return ButtonPiece(kDown, 0, 6); }},
            {"imagebutton_down", [] { return ButtonPiece(kDown, 6, 4); }},
            {"imagebutton_down_right", [] { return ButtonPiece(kDown, 10, 6); }},
            {"combo_button", [] { return ComboButton(kNormal); }},
            {"combo_button_hover", [] { return ComboButton(kHover); }},
            {"combo_button_down", [] { return ComboButton(kDown); }},
            {"listbox_focus", [] { return ListItem(true); }},
            {"listbox_hover", [] { return ListItem(false); }},
            {"progress_bg", [] { return Bar(40, 14, QColor(0xE9, 0xEF, 0xF6), kPaper, kLine); }},
            {"progress_bar", [] { return Bar(40, 12, kLight, kMid, Qt::transparent); }},
            {"progress_warn_bg",
             [] { return Bar(40, 14, QColor(0xFB, 0xF3, 0xE4), QColor(0xFD, 0xF8, 0xEE), QColor(0xEE, 0xCF, 0x9A)); }},
            {"progress_warn_bar", [] { return Bar(40, 12, QColor(0xF8, 0xC4, 0x6A), kAccent, Qt::transparent); }},
            {"progress_error_bg",
             [] { return Bar(40, 14, QColor(0xFB, 0xE7, 0xE5), QColor(0xFD, 0xF2, 0xF1), QColor(0xEE, 0xB4, 0xAE)); }},
            {"progress_error_bar",
             [] { return Bar(40, 12, QColor(0xEF, 0x7B, 0x6E), QColor(0xD6, 0x45, 0x3A), Qt::transparent); }},
            {"trackbar_bg", [] { return Bar(40, 6, kLine, QColor(0xDD, 0xE7, 0xF2), kLine); }},
            {"trackbar_mark", TrackMark},
        });
}
