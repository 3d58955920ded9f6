#pragma once
// The drawing kit every skin generator shares, so the pictures of all pages keep one visual style:
// deep blue, a light accent, rounded forms. Only the build-time generators include this.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <functional>
#include <utility>

namespace tessel::skin {

inline const QColor kDeep(0x23, 0x43, 0x74);  // the window's background
inline const QColor kMid(0x2F, 0x6D, 0xB5);
inline const QColor kLight(0x6F, 0xB7, 0xF0);
inline const QColor kAccent(0xF5, 0xA6, 0x23);
inline const QColor kPaper(0xF4, 0xF8, 0xFC);  // page panels
inline const QColor kLine(0xC9, 0xD8, 0xE8);   // thin rules and frames

/// A transparent picture of the given size.
QImage Canvas(int width, int height);

/// The Tessel mark: four rounded tiles, the lower right one in the accent colour.
void DrawMark(QPainter& painter, QRectF box);

/// One picture of a generator: its resource name and how to draw it.
using Picture = std::pair<const char*, std::function<QImage()>>;

/// The generator's main: writes every picture as "<name>.png" into the folder named by the only
/// argument; 0 on success, 1 when a file cannot be written, 2 on a wrong command line.
int RunSkinGenerator(int argc, char** argv, const char* program, std::initializer_list<Picture> pictures);

}  // namespace tessel::skin
