/*
 * Loads skin pictures from the ":/skin/" resources and draws the pieces that the geometry rules
 * produce, converting between Qt rectangles and the plain Rect and Size types. DrawStretched
 * chains StretchSplit, StretchPieces and DrawPiece under a clip.
 */
#include "ui/SkinPictures.h"

#include <QFile>
#include <QPainter>

#include "ui/SkinControlRules.h"

namespace tessel {

QImage SkinPicture(const QString& name) {
    const QString path = ":/skin/" + name + ".png";
    // A missing or empty name returns a null QImage without trying to load. Callers test isNull().
    if (name.isEmpty() || !QFile::exists(path)) return {};
    return QImage(path);
}

QRect ToQt(const ui::Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

ui::Rect FromQt(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

ui::Size SizeOf(const QImage& picture) {
    return {picture.width(), picture.height()};
}

void DrawPiece(QPainter& painter, const QImage& picture, const ui::Piece& piece) {
    if (picture.isNull() || piece.source.width <= 0 || piece.source.height <= 0 || piece.target.width <= 0 ||
        piece.target.height <= 0) {
        return;
    }
    painter.drawImage(ToQt(piece.target), picture, ToQt(piece.source));
}

void DrawStretched(QPainter& painter, const QImage& picture, const QRect& target) {
    // A null picture or an empty target draws nothing and leaves the painter untouched.
    if (picture.isNull() || target.isEmpty()) return;
    const ui::Size split = ui::StretchSplit(SizeOf(picture));
    painter.save();
    // The clip intersects any clip already set, and save/restore keeps it from leaking into later
    // drawing on the same painter.
    painter.setClipRect(target, Qt::IntersectClip);
    for (const ui::Piece& piece :
         ui::StretchPieces(FromQt(target), picture.width(), picture.height(), split.width, split.height)) {
        DrawPiece(painter, picture, piece);
    }
    painter.restore();
}

}  // namespace tessel
