/*
 * Shared helpers of the skin generator. Canvas gives a transparent ARGB image to draw on, DrawMark
 * paints the four-tile logo, and RunSkinGenerator saves each named picture as a PNG.
 */
#include "ui/skin/SkinPalette.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

namespace tessel::skin {

QImage Canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so the fill gives every picture a transparent
    // ground.
    image.fill(Qt::transparent);
    return image;
}

void DrawMark(QPainter& painter, QRectF box) {
    // Only the width sizes the tiles: a 36-wide box gives a gap of 2.88 and tiles of 16.56, with
    // the second column starting 19.44 in.
    const qreal gap = box.width() * 0.08;
    const qreal tile = (box.width() - gap) / 2;
    const QColor colours[] = {kLight, Qt::white, Qt::white, kAccent};
    for (int i = 0; i < 4; ++i) {
        const QRectF cell(box.left() + (i % 2) * (tile + gap), box.top() + (i / 2) * (tile + gap), tile, tile);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours[i]);
        painter.drawRoundedRect(cell, tile * 0.22, tile * 0.22);
    }
}

int RunSkinGenerator(int argc, char** argv, const char* program, std::initializer_list<Picture> pictures) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", program);
        return 2;
    }
    const QGuiApplication application(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(".");
    for (const auto& [name, draw] : pictures) {
        // The first failed save stops with 1; pictures already written stay.
        if (!draw().save(folder.filePath(QString(name) + ".png"), "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", program, name);
            return 1;
        }
    }
    return 0;
}

}  // namespace tessel::skin
