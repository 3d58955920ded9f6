#include "ui/SkinGeometry.h"

#include <algorithm>
#include <cmath>

namespace tessel::ui {

std::vector<Piece> StretchPieces(Rect client, int pictureWidth, int pictureHeight, int offLeft, int offTop) {
    // A split outside the picture falls on its edge, and a control smaller than the picture gets
    // no edges or centre: nothing below is ever negative.
    const int W = std::max(pictureWidth, 0);
    const int H = std::max(pictureHeight, 0);
    const int a = std::clamp(offLeft, 0, W);
    const int b = std::clamp(offTop, 0, H);
    const int L = client.x;
    const int T = client.y;
    const int w = std::max(client.width, 0);
    const int h = std::max(client.height, 0);
    const int spanX = std::max(w - W, 0);
    const int spanY = std::max(h - H, 0);
    // The top strip and the one-pixel lines are taken right of and below the split, so they end
    // at the picture's edge when the split is near it.
    const int strip = std::min(10, W - a);
    const int column = std::min(1, W - a);
    const int row = std::min(1, H - b);
    return {
        // Corners, unscaled.
        {{0, 0, a, b}, {L, T, a, b}},
        {{a, 0, W - a, b}, {L + w - (W - a), T, W - a, b}},
        {{0, b, a, H - b}, {L, T + h - (H - b), a, H - b}},
        {{a, b, W - a, H - b}, {L + w - (W - a), T + h - (H - b), W - a, H - b}},
        // Edges: a 10-pixel strip of the top, one-pixel lines elsewhere.
        {{a, 0, strip, b}, {L + a, T, spanX, b}},
        {{a, b, column, H - b}, {L + a, T + h - (H - b), spanX, H - b}},
        {{0, b, a, row}, {L, T + b, a, spanY}},
        {{a, b, W - a, row}, {L + w - (W - a), T + b, W - a, spanY}},
        // Centre: one pixel.
        {{a, b, column, row}, {L + a, T + b, spanX, spanY}},
    };
}

std::optional<Rect> FrameOf(ControlState state, int pictureWidth, int pictureHeight, int frames, ImageModel model) {
    // A picture that gives no count of frames is one frame.
    frames = std::max(frames, 1);
    const int index = static_cast<int>(state);
    // Three frames cover normal, hover and down; only a fourth draws the disabled state.
    if (index >= frames || index > 3) return std::nullopt;
    const Rect frame = model == ImageModel::HorizontalModel
                           ? Rect{index * (pictureWidth / frames), 0, pictureWidth / frames, pictureHeight}
                           : Rect{0, index * (pictureHeight / frames), pictureWidth, pictureHeight / frames};
    // A picture too small for its frames has no frame to draw (an empty source would draw the
    // whole rest of the picture).
    if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
    return frame;
}

Size ButtonSize(int pictureWidth, int pictureHeight, int frames, ImageModel model) {
    frames = std::max(frames, 1);
    if (model == ImageModel::VerticalModel) {
        return {pictureWidth, static_cast<int>(std::lround(static_cast<double>(pictureHeight) / frames))};
    }
    return {static_cast<int>(std::lround(static_cast<double>(pictureWidth) / frames)), pictureHeight};
}

ControlState NextButtonState(ControlState state, ButtonEvent event) {
    if (event == ButtonEvent::Disable) return ControlState::Disabled;
    if (event == ButtonEvent::Enable) return ControlState::Normal;
    // A disabled control keeps its state whatever the pointer does.
    if (state == ControlState::Disabled) return state;
    switch (event) {
        case ButtonEvent::Enter:
            return ControlState::Hover;
        case ButtonEvent::Press:
            return ControlState::Down;
        default:
            return ControlState::Normal;
    }
}

std::uint8_t NextSwitchState(std::uint8_t state, SwitchEvent event) {
    if (event == SwitchEvent::Enter) {
        if (state == 0) return 2;
        if (state == 1) return 3;
        return state;
    }
    if (state == 2) return 0;
    if (state == 3) return 1;
    return state;
}

}  // namespace tessel::ui
