/*
 * Checks the skin's geometry helpers with plain numbers and no widgets. StretchPieces cuts a
 * picture into nine pieces for a client rectangle, and FrameOf and ButtonSize pick one frame out
 * of a strip of equal frames. NextButtonState and NextSwitchState move a control between states on
 * events. Piece pairs a source rectangle in the picture with its target in the client, source
 * written first. Odd input, such as a count of zero or below, a split outside the picture or a
 * client smaller than its corners, is expected to give empty rectangles or no frame, never
 * negative sizes.
 */
#include "ui/SkinGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace tessel::ui {
namespace {

// The left and top corners take the split, 10, and the right and bottom corners take the rest, 40
// − 10 = 30. So the right column starts at 300 − 30 = 270 and the bottom row at 200 − 30 = 170.
// The edges stretch over 300 − 40 = 260 and 200 − 40 = 160, and the centre stretches one source
// pixel at the split. The order is four corners, then top, bottom, left, right and centre.
TEST(SkinGeometry, StretchPanelKeepsCornersAndStretchesEdges) {
    // A 300 × 200 panel from a 40 × 40 picture split at 10, 10.
    const auto pieces = StretchPieces({0, 0, 300, 200}, 40, 40, 10, 10);
    ASSERT_EQ(pieces.size(), 9u);
    EXPECT_EQ(pieces[0], (Piece{{0, 0, 10, 10}, {0, 0, 10, 10}}));
    EXPECT_EQ(pieces[1], (Piece{{10, 0, 30, 10}, {270, 0, 30, 10}}));
    EXPECT_EQ(pieces[2], (Piece{{0, 10, 10, 30}, {0, 170, 10, 30}}));
    EXPECT_EQ(pieces[3], (Piece{{10, 10, 30, 30}, {270, 170, 30, 30}}));
    EXPECT_EQ(pieces[4], (Piece{{10, 0, 10, 10}, {10, 0, 260, 10}})) << "the top edge is a 10-pixel strip";
    EXPECT_EQ(pieces[5].target, (Rect{10, 170, 260, 30}));
    EXPECT_EQ(pieces[6].target, (Rect{0, 10, 10, 160}));
    EXPECT_EQ(pieces[7].target, (Rect{270, 10, 30, 160}));
    EXPECT_EQ(pieces[8], (Piece{{10, 10, 1, 1}, {10, 10, 260, 160}}));
}

// Horizontal frames are width ÷ count wide, 400 ÷ 4 = 100, and Hover and Disabled take frames 1
// and 3, so they start at x 100 and 300. Stacked frames are 90 ÷ 3 = 30 high, so Down, frame 2,
// starts at y 60, and Disabled would be frame 3, which does not exist.
TEST(SkinGeometry, FramesAndButtonSizes) {
    // A 4-frame horizontal picture of 400 × 30: a 100 × 30 button whose disabled state is frame 4.
    EXPECT_EQ(ButtonSize(400, 30, 4, ImageModel::HorizontalModel), (Size{100, 30}));
    EXPECT_EQ(FrameOf(ControlState::Disabled, 400, 30, 4, ImageModel::HorizontalModel), (Rect{300, 0, 100, 30}));
    EXPECT_EQ(FrameOf(ControlState::Hover, 400, 30, 4, ImageModel::HorizontalModel), (Rect{100, 0, 100, 30}));
    // Three stacked frames: the disabled state draws nothing.
    EXPECT_EQ(ButtonSize(80, 90, 3, ImageModel::VerticalModel), (Size{80, 30}));
    EXPECT_EQ(FrameOf(ControlState::Down, 80, 90, 3, ImageModel::VerticalModel), (Rect{0, 60, 80, 30}));
    EXPECT_FALSE(FrameOf(ControlState::Disabled, 80, 90, 3, ImageModel::VerticalModel));
}

// One FrameOf case. An empty `frame` means no frame is drawn.
struct FrameCase {
    const char* name;
    ControlState state;
    int width;
    int height;
    int frames;
    ImageModel model;
    std::optional<Rect> frame;
};

// A count of zero or below acts as one frame covering the whole picture, so only Normal finds a
// frame. Frames that integer division makes 0 pixels wide or high, 3 ÷ 4 and 2 ÷ 3, give nothing.
// Five 100-pixel frames put Disabled at 3 × 100 = 300.
TEST(SkinGeometry, FramesOfOddCounts) {
    const FrameCase cases[] = {
        {"no count is one frame", ControlState::Normal, 80, 90, 0, ImageModel::VerticalModel, Rect{0, 0, 80, 90}},
        {"a negative count is one frame", ControlState::Normal, 80, 90, -2, ImageModel::HorizontalModel,
         Rect{0, 0, 80, 90}},
        {"hover past a single frame", ControlState::Hover, 80, 90, 0, ImageModel::VerticalModel, std::nullopt},
        {"down past two frames", ControlState::Down, 400, 30, 2, ImageModel::HorizontalModel, std::nullopt},
        {"disabled in the fourth of five", ControlState::Disabled, 500, 30, 5, ImageModel::HorizontalModel,
         Rect{300, 0, 100, 30}},
        {"frames narrower than a pixel", ControlState::Normal, 3, 30, 4, ImageModel::HorizontalModel, std::nullopt},
        {"frames lower than a pixel", ControlState::Hover, 30, 2, 3, ImageModel::VerticalModel, std::nullopt},
    };
    for (const FrameCase& c : cases) {
        EXPECT_EQ(FrameOf(c.state, c.width, c.height, c.frames, c.model), c.frame) << c.name;
    }
    // With no usable count the button is the whole picture.
    EXPECT_EQ(ButtonSize(80, 90, 0, ImageModel::VerticalModel), (Size{80, 90}));
    EXPECT_EQ(ButtonSize(80, 90, -1, ImageModel::HorizontalModel), (Size{80, 90}));
}

// Each case checks one piece exactly, by the index noted on `piece`.
struct StretchCase {
    const char* name;
    Rect client;
    int width;
    int height;
    int offLeft;
    int offTop;
    std::size_t piece;  // 0-3 corners, 4 top, 5 bottom, 6 left, 7 right, 8 centre
    Piece expected;
};

// After the one exact piece, all nine pieces are checked for sizes of zero or more and for sources
// inside the picture. For example, a split at 45 in a 40-wide picture clamps the left corner to 40
// and the right corner to 0, so the centre target spans 100 − 40 − 0 = 60 from x 40.
TEST(SkinGeometry, StretchPiecesNeverGoNegative) {
    const StretchCase cases[] = {
        {"narrower than the picture: no top edge",
         {0, 0, 20, 60},
         40,
         40,
         10,
         10,
         4,
         {{10, 0, 10, 10}, {10, 0, 0, 10}}},
        {"lower than the picture: no left edge", {0, 0, 60, 20}, 40, 40, 10, 10, 6, {{0, 10, 10, 1}, {0, 10, 10, 0}}},
        {"smaller than the picture: no centre", {5, 5, 20, 20}, 40, 40, 10, 10, 8, {{10, 10, 1, 1}, {15, 15, 0, 0}}},
        {"split left of the picture", {0, 0, 100, 100}, 40, 40, -5, 10, 0, {{0, 0, 0, 10}, {0, 0, 0, 10}}},
        {"split below the picture", {0, 0, 100, 100}, 40, 40, 10, 50, 3, {{10, 40, 30, 0}, {70, 100, 30, 0}}},
        {"split right of the picture: no column to stretch",
         {0, 0, 100, 100},
         40,
         40,
         45,
         10,
         8,
         {{40, 10, 0, 1}, {40, 10, 60, 60}}},
        {"top strip cut at the picture's edge", {0, 0, 100, 100}, 15, 20, 10, 10, 4, {{10, 0, 5, 10}, {10, 0, 85, 10}}},
        {"negative client", {0, 0, -10, -10}, 40, 40, 10, 10, 8, {{10, 10, 1, 1}, {10, 10, 0, 0}}},
    };
    for (const StretchCase& c : cases) {
        const auto pieces = StretchPieces(c.client, c.width, c.height, c.offLeft, c.offTop);
        ASSERT_EQ(pieces.size(), 9u) << c.name;
        EXPECT_EQ(pieces[c.piece], c.expected) << c.name;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Rect& source = pieces[i].source;
            EXPECT_TRUE(source.width >= 0 && source.height >= 0 && pieces[i].target.width >= 0 &&
                        pieces[i].target.height >= 0)
                << c.name << ", piece " << i;
            // std::max keeps the bound at zero should a picture size be negative. Every case here
            // uses positive sizes.
            EXPECT_TRUE(source.x >= 0 && source.y >= 0 && source.x + source.width <= std::max(c.width, 0) &&
                        source.y + source.height <= std::max(c.height, 0))
                << c.name << ", piece " << i << " reads outside the picture";
        }
    }
}

// A disabled button ignores Enter and returns to Normal only on Enable.
TEST(SkinGeometry, StateRules) {
    EXPECT_EQ(NextButtonState(ControlState::Normal, ButtonEvent::Enter), ControlState::Hover);
    EXPECT_EQ(NextButtonState(ControlState::Hover, ButtonEvent::Press), ControlState::Down);
    EXPECT_EQ(NextButtonState(ControlState::Down, ButtonEvent::Release), ControlState::Normal);
    EXPECT_EQ(NextButtonState(ControlState::Disabled, ButtonEvent::Enter), ControlState::Disabled);
    EXPECT_EQ(NextButtonState(ControlState::Disabled, ButtonEvent::Enable), ControlState::Normal);
    // Tabs: hover over on and off states, and back; a selected tab stays selected.
    EXPECT_EQ(NextSwitchState(0, SwitchEvent::Enter), 2);
    EXPECT_EQ(NextSwitchState(1, SwitchEvent::Enter), 3);
    EXPECT_EQ(NextSwitchState(2, SwitchEvent::Leave), 0);
    EXPECT_EQ(NextSwitchState(3, SwitchEvent::Leave), 1);
    EXPECT_EQ(NextSwitchState(4, SwitchEvent::Enter), 4);
    EXPECT_EQ(NextSwitchState(4, SwitchEvent::Leave), 4);
    EXPECT_EQ(NextSwitchState(5, SwitchEvent::Enter), 5);
}

}  // namespace
}  // namespace tessel::ui
