#pragma once
// The band server's tray icon: the face's number in large figures with its unit below, white on a
// rounded square of the face's fill colour.
#include <QImage>

#include "BandFace.h"

namespace tessel::companion {

/// A square picture of `size` pixels (the tray asks for 22 to 32).
QImage DrawBandIcon(const BandFace& face, int size);

}  // namespace tessel::companion
