/*
 * Paints a face as a square ARGB image: a rounded square in the fill colour, then white text. The
 * text is either the number alone, centred, or the number above its unit. FittingFont shrinks the
 * bold number until it fits the width.
 */
#include "BandIcon.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace tessel::companion {

namespace {

// Any value that no case matches also lands on the green return after the switch.
QColor FillColour(BarFill fill) {
    switch (fill) {
        case BarFill::Blue:
            return {0x1f, 0x6f, 0xd1};
        case BarFill::Red:
            return {0xd9, 0x30, 0x25};
        case BarFill::Green:
            break;
    }
    return {0x2b, 0x9a, 0x3e};
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The largest bold font of at most `height` pixels in which `text` fits `width`.
QFont FittingFont(const QString& text, int width, int height) {
    QFont font;
    font.setBold(true);
    // Steps down one pixel at a time. If nothing fits, the font stays at 7 pixels; a height of 6
    // or less leaves the default size untouched.
    for (int pixels = height; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
    }
    return font;
}

}  // namespace

QImage DrawBandIcon(const BandFace& face, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(FillColour(face.fill));
    const qreal corner = size / 6.0;
    painter.drawRoundedRect(QRectF(0, 0, size, size), corner, corner);

    painter.setPen(Qt::white);
    const int inner = size - 2;
    const QString number = FromUtf8(face.number);
    if (face.unit.empty()) {
        painter.setFont(FittingFont(number, inner, size * 3 / 4));
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, number);
        return image;
    }
    // The number takes the upper two thirds, the unit the rest.
    const int numberHeight = size * 2 / 3;
    painter.setFont(FittingFont(number, inner, numberHeight));
    painter.drawText(QRect(0, 0, size, numberHeight + 1), Qt::AlignHCenter | Qt::AlignBottom, number);
    QFont unitFont;
    // For a 22-pixel icon the number gets 14 pixels and the unit 8; for a 32-pixel icon, 21 and
    // 11. The unit never goes below 7.
    unitFont.setPixelSize(std::max(7, size - numberHeight));
    painter.setFont(unitFont);
    painter.drawText(QRect(0, numberHeight - 1, size, size - numberHeight + 1), Qt::AlignHCenter | Qt::AlignTop,
                     FromUtf8(face.unit));
    return image;
}

}  // namespace tessel::companion
