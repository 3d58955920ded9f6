/*
 * Table-driven checks of the pure rules behind the skinned controls: which picture or face a look
 * selects, how a click on a radio spreads through its group, where a button's three pieces, a
 * progress fill and a track bar's groove and mark land in a client rectangle, and how a pointer
 * position maps back to a step. Each test lists inputs with the expected result and compares them
 * with EXPECT_EQ, streaming the row's name or inputs so that a failure points at its row.
 */
#include "ui/SkinControlRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessel::ui {
namespace {

// Fields a row leaves out stay false. Disabled outranks hover and down, and down needs no hover to
// pick a Down picture.
TEST(SkinControlRules, CheckPictureFollowsTheLook) {
    struct Case {
        CheckLook look;
        CheckPicture picture;
    };
    const Case cases[] = {
        {{.checked = true}, CheckPicture::Check},
        {{.checked = false}, CheckPicture::UnCheck},
        {{.checked = true, .hover = true}, CheckPicture::CheckHover},
        {{.checked = false, .hover = true}, CheckPicture::UnCheckHover},
        {{.checked = true, .hover = true, .down = true}, CheckPicture::CheckDown},
        {{.checked = false, .down = true}, CheckPicture::UnCheckDown},  // space held, pointer elsewhere
        {{.checked = true, .hover = true, .down = true, .disabled = true}, CheckPicture::CheckDisable},
        {{.checked = false, .hover = true, .disabled = true}, CheckPicture::UnCheckDisable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckPictureOf(c.look), c.picture) << "checked " << c.look.checked << " hover " << c.look.hover
                                                     << " down " << c.look.down << " disabled " << c.look.disabled;
    }
}

// A radio's group is its parent and group number together; kPage and kOtherPage only serve as two
// distinct parents. Parent 0 means no group, so the clicked one is checked and no other changes.
// The result holds every radio's checked flag after the click, and an index past the end returns
// them unchanged.
TEST(SkinControlRules, RadioGroupRule) {
    constexpr std::uintptr_t kPage = 0x1000;
    constexpr std::uintptr_t kOtherPage = 0x2000;
    struct Case {
        const char* name;
        std::vector<RadioEntry> radios;
        std::size_t clicked;
        std::vector<bool> checked;
    };
    const Case cases[] = {
        {"the clicked one takes over from its group",
         {{kPage, 1, true}, {kPage, 1, false}, {kPage, 1, false}},
         2,
         {false, false, true}},
        {"another group of the same parent keeps its choice",
         {{kPage, 1, true}, {kPage, 2, true}, {kPage, 1, false}},
         2,
         {false, true, true}},
        {"the same group under another parent keeps its choice",
         {{kPage, 1, false}, {kOtherPage, 1, true}},
         0,
         {true, true}},
        {"a checked radio clicked again stays checked", {{kPage, 0, true}, {kPage, 0, false}}, 0, {true, false}},
        {"radios without a parent stand alone", {{0, 0, true}, {0, 0, false}}, 1, {true, true}},
        {"a click outside the list changes nothing", {{kPage, 0, true}, {kPage, 0, false}}, 5, {true, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckRadio(c.radios, c.clicked), c.checked) << c.name;
}

// The down flag turns any enabled state into the Down face; Disabled always gives Normal, with or
// without down.
TEST(SkinControlRules, ImageButtonFace) {
    struct Case {
        bool down;
        ControlState state;
        ButtonFace face;
    };
    const Case cases[] = {
        {false, ControlState::Normal, ButtonFace::Normal},   {false, ControlState::Hover, ButtonFace::Hover},
        {false, ControlState::Down, ButtonFace::Down},       {true, ControlState::Normal, ButtonFace::Down},
        {true, ControlState::Hover, ButtonFace::Down},       {true, ControlState::Disabled, ButtonFace::Normal},
        {false, ControlState::Disabled, ButtonFace::Normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageButtonFace(c.down, c.state), c.face)
            << "down " << c.down << " state " << static_cast<int>(c.state);
    }
}

// Each piece is a pair of rectangles: the source in its picture, then the target in the client.
// Targets take the client's height (40 in the second row) while sources keep the picture's 28.
TEST(SkinControlRules, ImageButtonPieces) {
    struct Case {
        const char* name;
        Rect client;
        Size left;
        Size right;
        ThreePieces pieces;
    };
    const Size middle{4, 28};
    // Trace of the first row: the left end sits at 0 with its 6 pixels, the right at 100-10=90,
    // and the middle stretches over the 84 between them. In the narrow row, 8 pixels for 6+10 of
    // ends give 3 and 5, and the right source starts at 10-5=5, so it loses its inner side.
    const Case cases[] = {
        {"ends as they are, the middle stretched",
         {0, 0, 100, 28},
         {6, 28},
         {10, 28},
         {{{0, 0, 6, 28}, {0, 0, 6, 28}}, {{0, 0, 4, 28}, {6, 0, 84, 28}}, {{0, 0, 10, 28}, {90, 0, 10, 28}}}},
        {"placed and taller than the pictures",
         {20, 10, 50, 40},
         {6, 28},
         {6, 28},
         {{{0, 0, 6, 28}, {20, 10, 6, 40}}, {{0, 0, 4, 28}, {26, 10, 38, 40}}, {{0, 0, 6, 28}, {64, 10, 6, 40}}}},
        {"just the two ends",
         {0, 0, 16, 28},
         {6, 28},
         {10, 28},
         {{{0, 0, 6, 28}, {0, 0, 6, 28}}, {{0, 0, 4, 28}, {6, 0, 0, 28}}, {{0, 0, 10, 28}, {6, 0, 10, 28}}}},
        {"narrower than both ends: shared in proportion, cut on the inner side",
         {0, 0, 8, 28},
         {6, 28},
         {10, 28},
         {{{0, 0, 3, 28}, {0, 0, 3, 28}}, {{0, 0, 4, 28}, {3, 0, 0, 28}}, {{5, 0, 5, 28}, {3, 0, 5, 28}}}},
        {"no width at all",
         {0, 0, -4, 28},
         {6, 28},
         {6, 28},
         {{{0, 0, 0, 28}, {0, 0, 0, 28}}, {{0, 0, 4, 28}, {0, 0, 0, 28}}, {{6, 0, 0, 28}, {0, 0, 0, 28}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ImageButtonPieces(c.client, c.left, middle, c.right), c.pieces) << c.name;
}

TEST(SkinControlRules, ClampToRange) {
    struct Case {
        int value;
        int min;
        int max;
        int clamped;
    };
    // When min is above max, min wins: 7 in 10..5 comes out 10.
    const Case cases[] = {{50, 0, 100, 50}, {-1, 0, 100, 0}, {101, 0, 100, 100}, {7, 10, 5, 10}, {-60, -50, 50, -50}};
    for (const Case& c : cases) {
        EXPECT_EQ(ClampToRange(c.value, c.min, c.max), c.clamped) << c.value << " in " << c.min << ".." << c.max;
    }
}

TEST(SkinControlRules, ProgressFill) {
    struct Case {
        const char* name;
        Rect client;
        int min;
        int max;
        int position;
        bool reflect;
        int border;
        Rect filled;
    };
    // The fill lies inside the border: 100x14 with border 1 leaves 98x12 from (1,1); half of 98 is
    // 49, and reflect puts it at 1+98-49=50. A negative border counts as 0, so 1 in 0..4 fills 25
    // of 100. The last row checks that a span of 4294967294, too wide for int, still gives half.
    const Case cases[] = {
        {"half, from the left", {0, 0, 100, 14}, 0, 100, 50, false, 1, {1, 1, 49, 12}},
        {"half, from the right", {0, 0, 100, 14}, 0, 100, 50, true, 1, {50, 1, 49, 12}},
        {"past the end is full", {0, 0, 100, 14}, 0, 100, 150, false, 1, {1, 1, 98, 12}},
        {"before the start is empty", {0, 0, 100, 14}, 0, 100, -5, true, 1, {99, 1, 0, 12}},
        {"a range below zero", {10, 5, 200, 20}, -50, 50, 0, false, 0, {10, 5, 100, 20}},
        {"an empty range fills nothing", {0, 0, 100, 14}, 30, 30, 30, false, 1, {1, 1, 0, 12}},
        {"a border wider than the bar", {0, 0, 10, 14}, 0, 100, 100, false, 8, {8, 8, 0, 0}},
        {"a negative border counts as none", {0, 0, 100, 14}, 0, 4, 1, false, -3, {0, 0, 25, 14}},
        {"a range as wide as int", {0, 0, 100, 10}, -2147483647, 2147483647, 0, false, 0, {0, 0, 50, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressFill(c.client, c.min, c.max, c.position, c.reflect, c.border), c.filled) << c.name;
    }
}

// Only these three sizes are pinned; each result stays within half the picture in both directions.
TEST(SkinControlRules, StretchSplitKeepsTheEndsWhole) {
    EXPECT_EQ(StretchSplit({40, 14}), (Size{15, 7}));
    EXPECT_EQ(StretchSplit({6, 40}), (Size{3, 15}));
    EXPECT_EQ(StretchSplit({16, 16}), (Size{6, 8}));
}

TEST(SkinControlRules, TrackBarLayout) {
    struct Case {
        const char* name;
        Rect client;
        int level;
        int position;
        Orientation orientation;
        TrackLayout layout;
    };
    // The groove keeps its thickness, centred across the client ((20-6)/2=7), and runs the full
    // length. The mark is centred the same way ((20-14)/2=3) and travels 120-14=106 pixels over
    // level-1 steps, so step 5 of 11 sits at 53. Positions outside 0..level-1 clamp, and level 0
    // acts as 1.
    const Case cases[] = {
        {"first step", {0, 0, 120, 20}, 11, 0, Orientation::Horizontal, {{0, 7, 120, 6}, {0, 3, 14, 14}}},
        {"middle step", {0, 0, 120, 20}, 11, 5, Orientation::Horizontal, {{0, 7, 120, 6}, {53, 3, 14, 14}}},
        {"last step", {0, 0, 120, 20}, 11, 10, Orientation::Horizontal, {{0, 7, 120, 6}, {106, 3, 14, 14}}},
        {"past the last step", {0, 0, 120, 20}, 11, 40, Orientation::Horizontal, {{0, 7, 120, 6}, {106, 3, 14, 14}}},
        {"before the first step", {0, 0, 120, 20}, 11, -3, Orientation::Horizontal, {{0, 7, 120, 6}, {0, 3, 14, 14}}},
        {"a single step", {0, 0, 120, 20}, 1, 0, Orientation::Horizontal, {{0, 7, 120, 6}, {0, 3, 14, 14}}},
        {"no steps count as one", {0, 0, 120, 20}, 0, 3, Orientation::Horizontal, {{0, 7, 120, 6}, {0, 3, 14, 14}}},
        {"vertical: step 0 at the top", {0, 0, 20, 120}, 5, 0, Orientation::Vertical, {{7, 0, 6, 120}, {3, 0, 14, 14}}},
        {"vertical: last step at the bottom",
         {10, 20, 20, 120},
         5,
         4,
         Orientation::Vertical,
         {{17, 20, 6, 120}, {13, 126, 14, 14}}},
    };
    for (const Case& c : cases) {
        // In the last vertical row the client starts at (10,20): groove x 10+7=17, mark x 10+3=13,
        // and step 4 of 5 lands at 20+106=126.
        const Size groove = c.orientation == Orientation::Horizontal ? Size{40, 6} : Size{6, 40};
        EXPECT_EQ(TrackBarLayout(c.client, groove, {14, 14}, c.level, c.position, c.orientation), c.layout) << c.name;
    }
}

TEST(SkinControlRules, TrackStepAtPointer) {
    const Rect client{0, 0, 120, 20};
    const Size mark{14, 14};
    struct Case {
        const char* name;
        int along;
        int step;
    };
    // Level 11 on 120 pixels: the mark's centre moves 10.6 pixels a step, from 7 to 113.
    const Case cases[] = {
        {"left of the groove", -30, 0},   {"at the left end", 0, 0}, {"nearer step 1 than 0", 13, 1},
        {"nearer step 0 than 1", 12, 0},  {"the middle", 60, 5},     {"at the right end", 119, 10},
        {"right of the groove", 500, 10},
    };
    // Trace: 13 is 6 pixels past the first centre, 0.57 of a step, so it rounds to 1; 12 is 0.47
    // and rounds to 0. The vertical call swaps the coordinates so the one table serves both
    // orientations.
    for (const Case& c : cases) {
        EXPECT_EQ(TrackStepAt(client, mark, 11, c.along, 10, Orientation::Horizontal), c.step) << c.name;
        EXPECT_EQ(TrackStepAt({0, 0, 20, 120}, mark, 11, 10, c.along, Orientation::Vertical), c.step)
            << c.name << ", vertical";
    }
    EXPECT_EQ(TrackStepAt(client, mark, 1, 100, 10, Orientation::Horizontal), 0) << "a single step";
    // A client narrower than the mark leaves no travel, so every pointer gives step 0.
    EXPECT_EQ(TrackStepAt({0, 0, 10, 20}, mark, 5, 9, 10, Orientation::Horizontal), 0) << "no room to move";
}

// Round trip between the two rules: the centre of each mark that TrackBarLayout places, at x+7 and
// y+7 for a 14-pixel mark, must map back to its own step. The client is offset, and its 159 pixels
// of travel leave a fraction per step for most of these levels.
TEST(SkinControlRules, PointerOnAMarkFindsItsStep) {
    for (const Orientation orientation : {Orientation::Horizontal, Orientation::Vertical}) {
        const Rect client = orientation == Orientation::Horizontal ? Rect{5, 8, 173, 20} : Rect{8, 5, 20, 173};
        for (const int level : {2, 3, 7, 11, 30}) {
            for (int step = 0; step < level; ++step) {
                const Rect mark = TrackBarLayout(client, {6, 6}, {14, 14}, level, step, orientation).mark;
                EXPECT_EQ(TrackStepAt(client, {14, 14}, level, mark.x + 7, mark.y + 7, orientation), step)
                    << "level " << level << ", step " << step << ", orientation " << static_cast<int>(orientation);
            }
        }
    }
}

}  // namespace
}  // namespace tessel::ui
