#pragma once
// Where the skinned controls draw which part of their pictures, and how their states change: plain
// geometry and state rules, so they are tested without painting.
#include <cstdint>
#include <optional>
#include <vector>

namespace tessel::ui {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

/// A piece of a picture (source) drawn into a piece of the control (target), scaled to fit.
struct Piece {
    Rect source;
    Rect target;
    bool operator==(const Piece&) const = default;
};

enum class DrawModel : std::uint8_t { DrawNormal = 0, DrawStretch = 1, DrawNImage = 2 };
enum class ImageModel : std::uint8_t { HorizontalModel = 0, VerticalModel = 1 };

/// The state of a picture control: 0 normal, 1 hover, 2 down, 3 disabled.
enum class ControlState : std::uint8_t { Normal = 0, Hover = 1, Down = 2, Disabled = 3 };

/// The nine pieces of a stretched picture of `pictureWidth` × `pictureHeight` split at
/// (`offLeft`, `offTop`), drawn into `client`: corners unscaled, edges and centre stretched. A split
/// outside the picture is moved onto its edge; where the control is smaller than the picture the
/// edges and the centre are empty. No piece has a negative size.
std::vector<Piece> StretchPieces(Rect client, int pictureWidth, int pictureHeight, int offLeft, int offTop);

/// The frame of `state` in a picture of `frames` equal frames (fewer than one counts as one);
/// nothing where the state has no frame (disabled with three frames) or the frame is empty.
std::optional<Rect> FrameOf(ControlState state, int pictureWidth, int pictureHeight, int frames, ImageModel model);

/// A picture button's size: one frame of its picture.
struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};
Size ButtonSize(int pictureWidth, int pictureHeight, int frames, ImageModel model);

/// Pointer and button events of the picture button.
enum class ButtonEvent { Enter, Leave, Press, Release, Disable, Enable };
ControlState NextButtonState(ControlState state, ButtonEvent event);

/// The switch button's states: 0 normal (on), 1 off, 2 hover over 0, 3 hover over 1, 4 selected,
/// 5 disabled, 6 turning on, 7 turning off.
enum class SwitchEvent { Enter, Leave };
std::uint8_t NextSwitchState(std::uint8_t state, SwitchEvent event);

}  // namespace tessel::ui
