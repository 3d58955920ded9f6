/*
 * Computes the state and layout rules of the skinned controls on plain Rect and Size values, with
 * integer arithmetic and no painting. The check picture, radio group and button face rules map
 * flags to an enum or to new flags. The geometry functions clamp their inputs so empty or reversed
 * ranges still give sizes that are not negative. The vertical track bar transposes its inputs,
 * reuses the horizontal code and transposes the result back, so both orientations share one path.
 */
#include "ui/SkinControlRules.h"

#include <algorithm>
#include <cmath>

namespace tessel::ui {
namespace {

// The vertical track bar is the horizontal one with its axes swapped.
Rect Transposed(const Rect& rect) {
    return {rect.y, rect.x, rect.height, rect.width};
}

Size Transposed(const Size& size) {
    return {size.height, size.width};
}

TrackLayout HorizontalTrack(Rect client, Size groove, Size mark, int level, int position) {
    const int steps = std::max(level, 1);
    // A level below 1 counts as a single step, and the position is held within 0..steps-1.
    const int step = ClampToRange(position, 0, steps - 1);
    // travel is 64-bit so that travel * step cannot overflow. For example, width 110, mark 10,
    // level 5 and position 2 give travel 100 and offset 100*2/4 = 50.
    const std::int64_t travel = std::max(client.width - mark.width, 0);
    // With one step the mark stays at the left end.
    const int offset = steps > 1 ? static_cast<int>(travel * step / (steps - 1)) : 0;
    return {
        {client.x, client.y + (client.height - groove.height) / 2, std::max(client.width, 0), groove.height},
        {client.x + offset, client.y + (client.height - mark.height) / 2, mark.width, mark.height},
    };
}

int HorizontalStepAt(Rect client, Size mark, int level, int x) {
    const int steps = std::max(level, 1);
    const int travel = client.width - mark.width;
    // With no room to move, or only one step, every pointer position maps to step 0.
    if (steps <= 1 || travel <= 0) return 0;
    // The distance from the centre of the mark at step 0, in steps.
    const double along = x - client.x - mark.width / 2.0;
    // For example, client x 0, width 110, mark 10, level 5 and x 55 give along 50, travel 100 and
    // lround(50*4/100) = 2.
    const auto step = std::lround(along * (steps - 1) / travel);
    return static_cast<int>(std::clamp<long>(step, 0, steps - 1));
}

}  // namespace

CheckPicture CheckPictureOf(const CheckLook& look) {
    // Pictures come in pairs, checked first; the look picks the pair.
    int pair = 0;
    if (look.disabled) {
        pair = 3;
    } else if (look.down) {
        pair = 2;
    } else if (look.hover) {
        pair = 1;
    }
    // For example, hover and unchecked give pair 1, so 1*2+1 = 3, which is UnCheckHover. Disabled
    // and checked give 6, which is CheckDisable.
    return static_cast<CheckPicture>(pair * 2 + (look.checked ? 0 : 1));
}

std::vector<bool> CheckRadio(std::span<const RadioEntry> radios, std::size_t clicked) {
    std::vector<bool> checked;
    checked.reserve(radios.size());
    for (const RadioEntry& radio : radios) checked.push_back(radio.checked);
    // An out-of-range index returns the current flags unchanged.
    if (clicked >= radios.size()) return checked;
    const RadioEntry& chosen = radios[clicked];
    // A chosen radio with parent 0 clears nothing. Only the clicked entry is set, and all others
    // keep their flags.
    for (std::size_t i = 0; i < radios.size(); ++i) {
        if (i == clicked) {
            checked[i] = true;
        } else if (chosen.parent != 0 && radios[i].parent == chosen.parent && radios[i].group == chosen.group) {
            checked[i] = false;
        }
    }
    return checked;
}

ButtonFace ImageButtonFace(bool down, ControlState state) {
    // Disabled is tested first, so a disabled button never shows its down face even when `down` is
    // set.
    if (state == ControlState::Disabled) return ButtonFace::Normal;
    if (down || state == ControlState::Down) return ButtonFace::Down;
    if (state == ControlState::Hover) return ButtonFace::Hover;
    return ButtonFace::Normal;
}

ThreePieces ImageButtonPieces(Rect client, Size left, Size middle, Size right) {
    const int width = std::max(client.width, 0);
    const int height = std::max(client.height, 0);
    const int leftWidth = std::max(left.width, 0);
    const int rightWidth = std::max(right.width, 0);
    int leftShown = leftWidth;
    int rightShown = rightWidth;
    // For example, width 20 with ends of 30 and 10 gives leftShown 15 and rightShown 5. The right
    // source starts at x 5, so its outer 5 pixels show, and the middle gets width 0.
    if (width < leftWidth + rightWidth) {
        leftShown = static_cast<int>(static_cast<std::int64_t>(width) * leftWidth / (leftWidth + rightWidth));
        rightShown = width - leftShown;
    }
    return {
        {{0, 0, leftShown, left.height}, {client.x, client.y, leftShown, height}},
        {{0, 0, middle.width, middle.height}, {client.x + leftShown, client.y, width - leftShown - rightShown, height}},
        {{rightWidth - rightShown, 0, rightShown, right.height},
         {client.x + width - rightShown, client.y, rightShown, height}},
    };
}

int ClampToRange(int value, int min, int max) {
    // std::clamp needs min <= max. Raising max to min turns a reversed range into the single value
    // min.
    return std::clamp(value, min, std::max(min, max));
}

Rect ProgressFill(Rect client, int min, int max, int position, bool reflect, int border) {
    border = std::max(border, 0);
    const Rect inner{client.x + border, client.y + border, std::max(client.width - 2 * border, 0),
                     std::max(client.height - 2 * border, 0)};
    int filled = 0;
    if (max > min) {
        // For example, min 0, max 200, position 50 and inner width 100 give filled 50*100/200 =
        // 25. 64-bit arithmetic keeps done * width from overflowing.
        const std::int64_t done = static_cast<std::int64_t>(ClampToRange(position, min, max)) - min;
        filled = static_cast<int>(done * inner.width / (static_cast<std::int64_t>(max) - min));
    }
    // With reflect set, the fill keeps its width and sits against the inner right edge.
    const int x = reflect ? inner.x + inner.width - filled : inner.x;
    return {x, inner.y, filled, inner.height};
}

Size StretchSplit(Size picture) {
    // The longer side is split at three eighths and the shorter at half. For example, an 80×20
    // picture splits at (30, 10).
    if (picture.width >= picture.height) return {picture.width * 3 / 8, picture.height / 2};
    return {picture.width / 2, picture.height * 3 / 8};
}

TrackLayout TrackBarLayout(Rect client, Size groove, Size mark, int level, int position, Orientation orientation) {
    if (orientation == Orientation::Horizontal) return HorizontalTrack(client, groove, mark, level, position);
    const TrackLayout turned =
        HorizontalTrack(Transposed(client), Transposed(groove), Transposed(mark), level, position);
    // The horizontal result is in swapped axes and is transposed back into the control's own
    // coordinates.
    return {Transposed(turned.groove), Transposed(turned.mark)};
}

int TrackStepAt(Rect client, Size mark, int level, int x, int y, Orientation orientation) {
    if (orientation == Orientation::Horizontal) return HorizontalStepAt(client, mark, level, x);
    // On a vertical bar the pointer's y is the coordinate along the track, and x is ignored.
    return HorizontalStepAt(Transposed(client), Transposed(mark), level, y);
}

}  // namespace tessel::ui
