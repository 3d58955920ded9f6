#include "ui/SkinGeometry.h"

#include <cmath>

namespace tessel::ui {

std::vector<Piece> StretchPieces(Rect client, int pictureWidth, int pictureHeight, int offLeft, int offTop) {
    const int a = offLeft;
    const int b = offTop;
    const int W = pictureWidth;
    const int H = pictureHeight;
    const int L = client.x;
    const int T = client.y;
    const int w = client.width;
    const int h = client.height;
    return {
        // Corners, unscaled.
        {{0, 0, a, b}, {L, T, a, b}},
        {{a, 0, W - a, b}, {L + w - (W - a), T, W - a, b}},
        {{0, b, a, H - b}, {L, T + h - (H - b), a, H - b}},
        {{a, b, W - a, H - b}, {L + w - (W - a), T + h - (H - b), W - a, H - b}},
        // Edges: a 10-pixel strip of the top, one-pixel lines elsewhere.
        {{a, 0, 10, b}, {L + a, T, w - W, b}},
        {{a, b, 1, H - b}, {L + a, T + h - (H - b), w - W, H - b}},
        {{0, b, a, 1}, {L, T + b, a, h - H}},
        {{a, b, W - a, 1}, {L + w - (W - a), T + b, W - a, h - H}},
        // Centre: one pixel.
        {{a, b, 1, 1}, {L + a, T + b, w - W, h - H}},
    };
}

std::optional<Rect> FrameOf(ControlState state, int pictureWidth, int pictureHeight, int frames, ImageModel model) {
    if (frames <= 0) return std::nullopt;
    const int index = static_cast<int>(state);
    // Three frames cover normal, hover and down; only a fourth draws the disabled state.
    if (index >= frames || index > 3) return std::nullopt;
    if (model == ImageModel::HorizontalModel) {
        const int width = pictureWidth / frames;
        return Rect{index * width, 0, width, pictureHeight};
    }
    const int height = pictureHeight / frames;
    return Rect{0, index * height, pictureWidth, height};
}

Size ButtonSize(int pictureWidth, int pictureHeight, int frames, ImageModel model) {
    if (frames <= 0) return {pictureWidth, pictureHeight};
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
