#include "ui/SkinGeometry.h"

#include <gtest/gtest.h>

namespace tessel::ui {
namespace {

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

TEST(SkinGeometry, FramesAndButtonSizes) {
    // A 4-frame horizontal picture of 400 × 30: a 100 × 30 button whose disabled state is frame 4.
    EXPECT_EQ(ButtonSize(400, 30, 4, ImageModel::HorizontalModel), (Size{100, 30}));
    EXPECT_EQ(FrameOf(ControlState::Disabled, 400, 30, 4, ImageModel::HorizontalModel), (Rect{300, 0, 100, 30}));
    EXPECT_EQ(FrameOf(ControlState::Hover, 400, 30, 4, ImageModel::HorizontalModel), (Rect{100, 0, 100, 30}));
    // Three stacked frames: the disabled state draws nothing.
    EXPECT_EQ(ButtonSize(80, 90, 3, ImageModel::VerticalModel), (Size{80, 30}));
    EXPECT_EQ(FrameOf(ControlState::Down, 80, 90, 3, ImageModel::VerticalModel), (Rect{0, 60, 80, 30}));
    EXPECT_FALSE(FrameOf(ControlState::Disabled, 80, 90, 3, ImageModel::VerticalModel));
    EXPECT_FALSE(FrameOf(ControlState::Normal, 80, 90, 0, ImageModel::VerticalModel));
}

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
