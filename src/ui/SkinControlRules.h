#pragma once
// The state and layout rules of the check boxes, radio buttons, image buttons, progress bars and
// track bars: plain values in, plain values out, so they are tested without painting.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ui/SkinGeometry.h"

namespace tessel::ui {

/// The eight pictures of a check box or radio button, in the order of their resource names.
enum class CheckPicture : std::uint8_t {
    Check = 0,
    UnCheck = 1,
    CheckHover = 2,
    UnCheckHover = 3,
    CheckDown = 4,
    UnCheckDown = 5,
    CheckDisable = 6,
    UnCheckDisable = 7,
};
inline constexpr std::size_t kCheckPictureCount = 8;

/// What a check box or radio button shows: its value and what the pointer and keyboard do to it.
struct CheckLook {
    bool checked = false;
    bool hover = false;
    bool down = false;
    bool disabled = false;
};
/// The picture of a look: disabled over down over hover over normal.
CheckPicture CheckPictureOf(const CheckLook& look);

/// A radio button as the group rule sees it. `parent` names the parent window (0: none).
struct RadioEntry {
    std::uintptr_t parent = 0;
    int group = 0;
    bool checked = false;
};
/// The checked flags after radio `clicked` is checked: every other radio of the same parent with
/// the same group is unchecked, the rest keep theirs. A radio without a parent stands alone; an
/// index outside the list changes nothing.
std::vector<bool> CheckRadio(std::span<const RadioEntry> radios, std::size_t clicked);

/// The row of pictures an image button shows.
enum class ButtonFace : std::uint8_t { Normal = 0, Hover = 1, Down = 2 };
/// A button held down (`down`) or pressed shows its down pictures, one under the pointer its hover
/// pictures; a disabled one its normal pictures.
ButtonFace ImageButtonFace(bool down, ControlState state);

/// The three pieces of an image button, each source in its own picture.
struct ThreePieces {
    Piece left;
    Piece middle;
    Piece right;
    bool operator==(const ThreePieces&) const = default;
};
/// The left and right ends keep their width, the middle picture is stretched between them; all
/// three take the control's height. A control narrower than both ends shares its width between
/// them in proportion and cuts each end on its inner side, so the outer edges still show.
ThreePieces ImageButtonPieces(Rect client, Size left, Size middle, Size right);

/// `value` held within [min, max]; a range whose max is below its min holds only min.
int ClampToRange(int value, int min, int max);

/// The filled part of a progress bar: the client less `border` on every side, filled from the left
/// (from the right when `reflect`) in proportion to `position` within [min, max].
Rect ProgressFill(Rect client, int min, int max, int position, bool reflect, int border);

/// Where a bar or groove picture is split to be stretched (`DrawStretch`): across its thickness in
/// the middle, along its length at three eighths, so its round ends stay whole and the strip the
/// top edge is stretched from falls on its plain middle.
Size StretchSplit(Size picture);

enum class Orientation : std::uint8_t { Horizontal = 0, Vertical = 1 };

/// A track bar's groove and mark. `groove` and `mark` are the pictures' sizes as drawn (a vertical
/// bar's groove picture turned upright). The groove runs the whole length, centred across; the
/// mark's steps are spread evenly from one end to the other, step 0 at the left or top.
struct TrackLayout {
    Rect groove;
    Rect mark;
    bool operator==(const TrackLayout&) const = default;
};
TrackLayout TrackBarLayout(Rect client, Size groove, Size mark, int level, int position, Orientation orientation);

/// The step whose mark centre lies nearest the pointer (x, y), within 0..level − 1.
int TrackStepAt(Rect client, Size mark, int level, int x, int y, Orientation orientation);

}  // namespace tessel::ui
