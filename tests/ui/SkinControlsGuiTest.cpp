/*
 * Drives the skinned widgets inside the application that QtApplicationSuite provides and checks
 * what they draw and how they answer input. Pictures are solid colour blocks, so one sampled pixel
 * of grab() or of a render over white tells which frame, slot or piece was drawn. Events go
 * through QApplication::sendEvent, which handles them before returning, so each check can follow
 * its event at once; only the track bar's delayed report needs PumpUntil to run the event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "support/QtTestApplication.h"
#include "ui/DialogParts.h"
#include "ui/TKXBaseControl.h"
#include "ui/TKXCheckBox.h"
#include "ui/TKXComboBox.h"
#include "ui/TKXImageButton.h"
#include "ui/TKXListBox.h"
#include "ui/TKXPanel.h"
#include "ui/TKXProgressBar.h"
#include "ui/TKXSwitchButton.h"
#include "ui/TKXTrackBar.h"
#include "ui/TShadowForm.h"

namespace tessel {
namespace {

// A picture of `frames` frames side by side, frame k filled with colour k.
QImage Frames(int width, int height, int frames, const std::vector<QColor>& colours) {
    QImage picture(width, height, QImage::Format_ARGB32);
    QPainter painter(&picture);
    // Every caller passes a width that divides evenly (400/4, 300/3), so the frames cover the
    // whole picture.
    const int frameWidth = width / frames;
    for (int k = 0; k < frames; ++k)
        painter.fillRect(k * frameWidth, 0, frameWidth, height, colours[static_cast<std::size_t>(k)]);
    return picture;
}

class SkinControlsGui : public test::QtApplicationSuite {};

// Four frames of a 400x30 picture size the button to one frame, 100x30: frame 0 (red) when
// enabled, frame 3 (gray) when disabled.
TEST_F(SkinControlsGui, ButtonDrawsTheFrameOfItsState) {
    TKXStandardButton button;
    button.SetImageModel(ui::ImageModel::HorizontalModel, 4);
    button.SetPicture(Frames(400, 30, 4, {Qt::red, Qt::green, Qt::blue, Qt::gray}));
    EXPECT_EQ(button.size(), QSize(100, 30));
    EXPECT_EQ(button.grab().toImage().pixelColor(50, 15), QColor(Qt::red));
    button.setEnabled(false);
    EXPECT_EQ(button.State(), ui::ControlState::Disabled);
    EXPECT_EQ(button.grab().toImage().pixelColor(50, 15), QColor(Qt::gray)) << "the fourth frame";

    // Three frames leave no frame for the disabled state; rendering over white, unlike grab(),
    // shows that nothing at all is painted.
    TKXStandardButton three;
    three.SetImageModel(ui::ImageModel::HorizontalModel, 3);
    three.SetPicture(Frames(300, 30, 3, {Qt::red, Qt::green, Qt::blue}));
    three.setEnabled(false);
    QImage drawn(three.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    three.render(&drawn, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(drawn.pixelColor(50, 15), QColor(Qt::white)) << "three frames draw nothing while disabled";
}

// Offsets of 10 keep the picture's red 10x10 corner at its own size, so at 300x200 (5,5) stays red
// while (12,12), just past it, and the centre come from the stretched blue.
TEST_F(SkinControlsGui, StretchPanelKeepsItsCorners) {
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, 10, 10, Qt::red);
    TKXStandardPanel panel;
    panel.SetDrawModel(ui::DrawModel::DrawStretch);
    panel.SetOffsets(10, 10);
    panel.SetPicture(picture);
    panel.resize(300, 200);
    const QImage drawn = panel.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(5, 5), QColor(Qt::red)) << "the corner is not scaled";
    EXPECT_EQ(drawn.pixelColor(12, 12), QColor(Qt::blue));
    EXPECT_EQ(drawn.pixelColor(150, 100), QColor(Qt::blue));
}

// Each slot holds its own colour, so the sampled pixel names the slot shown. State 5 also disables
// the widget, and state 0 enables it again.
TEST_F(SkinControlsGui, TabShowsTheSlotOfItsState) {
    TKXSwitchButton tab;
    const std::vector<QColor> colours{Qt::red,     Qt::green, Qt::blue,   Qt::cyan,
                                      Qt::magenta, Qt::gray,  Qt::yellow, Qt::black};
    for (std::uint8_t slot = 0; slot < 8; ++slot) {
        QImage picture(60, 24, QImage::Format_ARGB32);
        picture.fill(colours[slot]);
        tab.SetPicture(static_cast<TKXSwitchButton::Slot>(slot), picture);
    }
    EXPECT_EQ(tab.size(), QSize(60, 24));
    tab.SetState(4);
    EXPECT_EQ(tab.grab().toImage().pixelColor(30, 12), QColor(Qt::magenta));
    tab.SetState(5);
    EXPECT_FALSE(tab.isEnabled());
    EXPECT_EQ(tab.grab().toImage().pixelColor(30, 12), QColor(Qt::gray));
    tab.SetState(0);
    EXPECT_TRUE(tab.isEnabled());
}

QImage Filled(int width, int height, const QColor& colour) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

// The control drawn over white, so that what it leaves undrawn stays white.
QImage DrawnOverWhite(QWidget& widget) {
    QImage drawn(widget.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    widget.render(&drawn, {}, {}, QWidget::RenderFlags());
    return drawn;
}

// The down picture is half the button's size and is drawn from the top-left unscaled: (10,5) falls
// inside it, (50,20) outside. Because the press at (50,20) does not shrink the button, the release
// there still counts as a click.
TEST_F(SkinControlsGui, HeldTabKeepsItsSizeAndDrawsTheDownPictureUnscaled) {
    TKXSwitchButton tab;
    tab.SetPicture(TKXSwitchButton::NormalOn, Filled(60, 24, Qt::red));
    tab.SetPicture(TKXSwitchButton::NormalDown, Filled(30, 12, Qt::blue));
    ASSERT_EQ(tab.size(), QSize(60, 24));
    int clicks = 0;
    QObject::connect(&tab, &TKXSwitchButton::clicked, [&] { ++clicks; });

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 20), QPointF(50, 20), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&tab, &press);
    EXPECT_EQ(tab.ShownSlot(), TKXSwitchButton::NormalDown);
    EXPECT_EQ(tab.size(), QSize(60, 24)) << "a press never resizes the button under the pointer";
    const QImage held = DrawnOverWhite(tab);
    EXPECT_EQ(held.pixelColor(10, 5), QColor(Qt::blue));
    EXPECT_EQ(held.pixelColor(50, 20), QColor(Qt::white)) << "the down picture is not stretched";

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 20), QPointF(50, 20), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&tab, &release);
    EXPECT_EQ(clicks, 1) << "the release still lands on the button";
    EXPECT_EQ(DrawnOverWhite(tab).pixelColor(50, 20), QColor(Qt::red));
}

// The size still comes from the NormalOn picture. After the caption is set, any non-white pixel
// anywhere shows the text was drawn.
TEST_F(SkinControlsGui, TabWithAnEmptySlotDrawsNothingButItsCaption) {
    TKXSwitchButton tab;
    tab.SetPicture(TKXSwitchButton::NormalOn, Filled(60, 24, Qt::red));
    tab.SetState(TKXSwitchButton::NormalOff);  // no picture in this slot
    EXPECT_EQ(tab.size(), QSize(60, 24));
    const QImage blank = DrawnOverWhite(tab);
    for (const QPoint point : {QPoint(0, 0), QPoint(59, 23), QPoint(30, 12)}) {
        EXPECT_EQ(blank.pixelColor(point), QColor(Qt::white)) << point.x() << "," << point.y();
    }
    tab.SetCaption("Tab");
    tab.SetFontColor(Qt::black);
    const QImage captioned = DrawnOverWhite(tab);
    bool inked = false;
    for (int x = 0; x < captioned.width() && !inked; ++x) {
        for (int y = 0; y < captioned.height() && !inked; ++y) inked = captioned.pixelColor(x, y) != QColor(Qt::white);
    }
    EXPECT_TRUE(inked) << "the caption is drawn on an empty slot";
}

TEST_F(SkinControlsGui, ShadowIsDrawnInTheWindowsOwnMargin) {
    // Without translucency the window is left exactly as it was.
    QWidget plain(nullptr, Qt::FramelessWindowHint);
    plain.setFixedSize(300, 200);
    EXPECT_EQ(TShadowForm::Attach(&plain, false), nullptr);
    EXPECT_EQ(plain.size(), QSize(300, 200));
    EXPECT_EQ(plain.contentsMargins(), QMargins());
    EXPECT_EQ(TShadowForm::BodyOf(&plain), plain.frameGeometry());

    // Attach with true grows the fixed size by 10 both ways; the content at (5,3) implies 5 left
    // and right, 3 above and 7 below. The body keeps the (100,50) given to move, so the frame
    // itself starts at (95,47).
    const QColor background(0x23, 0x43, 0x74);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(300, 200);
    window.move(100, 50);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, background);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(&window);
    layout->addWidget(content);
    ASSERT_NE(TShadowForm::Attach(&window, true), nullptr);
    EXPECT_EQ(TShadowForm::Attach(&window, true), nullptr) << "one shadow per window";
    EXPECT_EQ(window.size(), QSize(310, 210)) << "a fixed size grows by the margin";
    window.show();
    EXPECT_EQ(content->geometry(), QRect(5, 3, 300, 200)) << "the body keeps its size";
    EXPECT_EQ(TShadowForm::BodyOf(&window), QRect(window.frameGeometry().topLeft() + QPoint(5, 3), QSize(300, 200)));
    EXPECT_EQ(TShadowForm::BodyOf(&window).topLeft(), QPoint(100, 50)) << "the body stays where it was placed";

    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the shadow's corners fade to nothing";
    // (155,207) lies below the body's bottom edge at 3+200=203, inside the bottom margin; partial
    // alpha there means shadow, not the window's fill.
    const int underneath = image.pixelColor(155, 207).alpha();
    EXPECT_GT(underneath, 0) << "a shade below the body";
    EXPECT_LT(underneath, 255) << "the window's own fill must not cover the margin";
    EXPECT_EQ(image.pixelColor(155, 100), background) << "the body keeps the window's background";
    EXPECT_EQ(image.pixelColor(5, 3), background);
}

// A release carries no held buttons, every other event holds the left one; the global point is
// mapped from the widget so both positions agree.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint point) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, widget.mapToGlobal(point), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void Click(QWidget& widget, QPoint point = {5, 10}) {
    SendMouse(widget, QEvent::MouseButtonPress, point);
    SendMouse(widget, QEvent::MouseButtonRelease, point);
}

// Space carries the text " " as a real key press does; other keys carry none.
void SendKey(QWidget& widget, QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
    QApplication::sendEvent(&widget, &event);
}

// first and second share page and group 1, otherGroup is group 2 on the same page, otherParent is
// group 1 on another page. At 80x20, Click's default point (5,10) lands inside each.
TEST_F(SkinControlsGui, RadioClickUnchecksItsGroupOnly) {
    QWidget page;
    QWidget otherPage;
    TKXRadioButton first(&page);
    TKXRadioButton second(&page);
    TKXRadioButton otherGroup(&page);
    TKXRadioButton otherParent(&otherPage);
    first.SetGroup(1);
    second.SetGroup(1);
    otherGroup.SetGroup(2);
    otherParent.SetGroup(1);
    EXPECT_EQ(first.size(), QSize(80, 20));
    otherGroup.SetChecked(true);
    otherParent.SetChecked(true);

    // A listener of either radio of the group never sees both checked.
    int bothChecked = 0;
    for (TKXRadioButton* radio : {&first, &second}) {
        // Runs on each toggled of either radio; a nonzero count would mean a radio got checked
        // before the other was cleared.
        QObject::connect(radio, &TKXRadioButton::toggled, [&] { bothChecked += first.Checked() && second.Checked(); });
    }
    Click(first);
    EXPECT_TRUE(first.Checked());
    Click(second);
    EXPECT_TRUE(second.Checked());
    EXPECT_FALSE(first.Checked());
    EXPECT_TRUE(otherGroup.Checked()) << "another group";
    EXPECT_TRUE(otherParent.Checked()) << "another parent";
    EXPECT_EQ(bothChecked, 0);

    Click(second);
    EXPECT_TRUE(second.Checked()) << "clicking the checked radio keeps it checked";
    SendKey(first, QEvent::KeyPress, Qt::Key_Space);
    SendKey(first, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_TRUE(first.Checked()) << "space checks it too";
    EXPECT_FALSE(second.Checked());

    // A disabled radio keeps its state when clicked, so first stays the checked one.
    second.setEnabled(false);
    Click(second);
    EXPECT_FALSE(second.Checked()) << "a disabled radio ignores clicks";
    EXPECT_TRUE(first.Checked());
}

// The expected signals are true from space, false from the click and true from SetChecked, so a
// programmatic change emits toggled too, while the dragged-off press and the disabled input emit
// nothing.
TEST_F(SkinControlsGui, CheckBoxTogglesBySpaceAndClick) {
    TKXCheckBox box;
    std::vector<bool> toggles;
    QObject::connect(&box, &TKXCheckBox::toggled, [&](bool checked) { toggles.push_back(checked); });

    SendKey(box, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(box.ShownPicture(), ui::CheckPicture::UnCheckDown) << "held down by the key";
    EXPECT_FALSE(box.Checked()) << "space acts on release";
    SendKey(box, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(box.ShownPicture(), ui::CheckPicture::Check);

    Click(box);
    EXPECT_FALSE(box.Checked());

    // A press dragged off the box and released there does not toggle it.
    SendMouse(box, QEvent::MouseButtonPress, {5, 10});
    EXPECT_EQ(box.ShownPicture(), ui::CheckPicture::UnCheckDown);
    // Moving to (200,10), outside the box, drops the pressed picture back to UnCheck.
    SendMouse(box, QEvent::MouseMove, {200, 10});
    EXPECT_EQ(box.ShownPicture(), ui::CheckPicture::UnCheck);
    SendMouse(box, QEvent::MouseButtonRelease, {200, 10});
    EXPECT_FALSE(box.Checked());

    box.setEnabled(false);
    SendKey(box, QEvent::KeyPress, Qt::Key_Space);
    SendKey(box, QEvent::KeyRelease, Qt::Key_Space);
    Click(box);
    EXPECT_FALSE(box.Checked()) << "a disabled box ignores input";
    // The picture shows the disabled look for the unchecked box.
    EXPECT_EQ(box.ShownPicture(), ui::CheckPicture::UnCheckDisable);
    box.SetChecked(true);
    EXPECT_EQ(toggles, (std::vector<bool>{true, false, true}));
}

// On 11 steps over 120 pixels, x=119 is step 10 and x=60 step 5. SetExecuteDelay(50) holds
// OnAdjust back until input rests: SetPosition(3) from the program never reports, and the press,
// drag and Right key report once, with the final 6.
TEST_F(SkinControlsGui, TrackBarAdjustsAfterTheUserRests) {
    TKXTrackBar bar;
    bar.resize(120, 20);
    bar.SetLevel(11);
    bar.SetExecuteDelay(50);
    std::vector<int> adjusts;
    QObject::connect(&bar, &TKXTrackBar::OnAdjust, [&](int position) { adjusts.push_back(position); });

    bar.SetPosition(3);
    SendMouse(bar, QEvent::MouseButtonPress, {119, 10});
    EXPECT_EQ(bar.Position(), 10) << "a click moves the mark to the nearest step";
    SendMouse(bar, QEvent::MouseMove, {60, 10});
    SendMouse(bar, QEvent::MouseButtonRelease, {60, 10});
    EXPECT_EQ(bar.Position(), 5) << "dragging moves it on";
    SendKey(bar, QEvent::KeyPress, Qt::Key_Right);
    EXPECT_EQ(bar.Position(), 6);
    EXPECT_TRUE(adjusts.empty()) << "nothing is told while the user is still moving";

    ASSERT_TRUE(PumpUntil([&] { return !adjusts.empty(); }));
    EXPECT_EQ(adjusts, std::vector<int>{6}) << "one adjustment, at the last step, none for the program's move";

    // End jumps to the last step, 10, which reports again after the delay.
    SendKey(bar, QEvent::KeyPress, Qt::Key_End);
    ASSERT_TRUE(PumpUntil([&] { return adjusts.size() == 2; }));
    EXPECT_EQ(adjusts.back(), 10);
}

TEST_F(SkinControlsGui, ImageButtonDrawsItsThreePiecesOfTheFace) {
    // Every slot one colour, to tell the pieces apart.
    TKXImageButton button;
    const QColor colours[] = {Qt::red,    Qt::green,   Qt::blue,      Qt::cyan,    Qt::magenta,
                              Qt::yellow, Qt::darkRed, Qt::darkGreen, Qt::darkBlue};
    for (std::uint8_t slot = 0; slot < TKXImageButton::kSlotCount; ++slot) {
        button.SetPicture(static_cast<TKXImageButton::Slot>(slot), Filled(slot % 3 == 1 ? 4 : 6, 28, colours[slot]));
    }
    // Three slots per face, ends 6 wide and middle (slot%3==1) 4 wide; first is the face's left
    // slot, 0 up and 6 down. At width 100, x=2 lies in the left end, x=97 in the right end
    // (94..99), x=50 in the stretched middle.
    button.resize(100, 28);
    struct Case {
        bool down;
        std::size_t first;
    };
    for (const Case c : {Case{false, 0}, Case{true, 6}}) {
        button.SetDown(c.down);
        const QImage drawn = button.grab().toImage();
        EXPECT_EQ(drawn.pixelColor(2, 14), colours[c.first]) << "left end, down " << c.down;
        EXPECT_EQ(drawn.pixelColor(50, 14), colours[c.first + 1]) << "middle, down " << c.down;
        EXPECT_EQ(drawn.pixelColor(97, 14), colours[c.first + 2]) << "right end, down " << c.down;
    }
}

TEST_F(SkinControlsGui, ProgressBarFillsFromItsSideWithThePicturesOfItsStatus) {
    TKXProgressBar bar;
    const QColor colours[] = {Qt::red, Qt::blue, Qt::yellow, Qt::green, Qt::gray, Qt::magenta};
    for (std::uint8_t slot = 0; slot < TKXProgressBar::kSlotCount; ++slot) {
        bar.SetPicture(static_cast<TKXProgressBar::Slot>(slot), Filled(40, 14, colours[slot]));
    }
    bar.resize(100, 14);
    bar.SetPosition(40);
    struct Case {
        TKXProgressBar::Status status;
        bool reflect;
        std::size_t background;
    };
    // Slots pair per status, background then fill: Normal 0 and 1, Warn 2 and 3, Error 4 and 5.
    // Position 40 fills from the left (x=10) or, reflected, from the right (x=90); row 0 is border
    // and shows background.
    const Case cases[] = {{TKXProgressBar::Status::Normal, false, 0},
                          {TKXProgressBar::Status::Warn, true, 2},
                          {TKXProgressBar::Status::Error, false, 4}};
    for (const Case& c : cases) {
        bar.SetStatus(c.status);
        bar.SetReflect(c.reflect);
        const QImage drawn = bar.grab().toImage();
        const int filledX = c.reflect ? 90 : 10;
        const int emptyX = c.reflect ? 10 : 90;
        EXPECT_EQ(drawn.pixelColor(filledX, 7), colours[c.background + 1]) << static_cast<int>(c.status);
        EXPECT_EQ(drawn.pixelColor(emptyX, 7), colours[c.background]) << static_cast<int>(c.status);
        EXPECT_EQ(drawn.pixelColor(filledX, 0), colours[c.background]) << "the border stays background";
    }
    // A max below the position pulls it in; a min above max raises max to 30, and the position
    // follows.
    bar.SetMax(20);
    EXPECT_EQ(bar.Position(), 20) << "a narrower range pulls the position in";
    bar.SetMin(30);
    EXPECT_EQ(bar.Max(), 30);
    EXPECT_EQ(bar.Position(), 30);
}

TEST_F(SkinControlsGui, ItemsTakeTheirFixedHeight) {
    TKXListBox list;
    list.addItems({"CPU", "GPU"});
    list.SetItemHeight(26);
    // Row 1's top at 26 shows row 0 took the fixed height too.
    EXPECT_EQ(list.visualItemRect(list.item(1)).height(), 26);
    EXPECT_EQ(list.visualItemRect(list.item(1)).top(), 26);

    TKXComboBox combo;
    combo.addItems({"CPU", "GPU"});
    combo.SetItemHeight(24);
    EXPECT_EQ(combo.view()->sizeHintForRow(0), 24);
    // The combo reports Down only while its popup is open.
    combo.showPopup();
    EXPECT_EQ(combo.State(), ui::ControlState::Down);
    combo.hidePopup();
    EXPECT_EQ(combo.State(), ui::ControlState::Normal);
    combo.setEnabled(false);
    EXPECT_EQ(combo.State(), ui::ControlState::Disabled);
}

TEST_F(SkinControlsGui, PanelBorderLiesInside) {
    TKXPanel panel;
    panel.resize(40, 30);
    panel.SetColor(Qt::white);
    panel.SetBorderColor(Qt::blue);
    // The 3-pixel border lies inside 40x30, covering 0..2 and 37..39 across, 27..29 down; (3,3) is
    // the first fill pixel.
    panel.SetBorderWidth(3);
    const QImage drawn = DrawnOverWhite(panel);
    for (const QPoint point : {QPoint(0, 0), QPoint(2, 2), QPoint(39, 29), QPoint(37, 27)}) {
        EXPECT_EQ(drawn.pixelColor(point), QColor(Qt::blue)) << point.x() << "," << point.y();
    }
    EXPECT_EQ(drawn.pixelColor(3, 3), QColor(Qt::white));
    panel.SetRoundRect(true);
    panel.SetRoundSize(10);
    EXPECT_EQ(DrawnOverWhite(panel).pixelColor(0, 0), QColor(Qt::white)) << "a round corner leaves its tip";
}

// Every slot of a control filled from the skin.
template <typename Control>
void ExpectEveryDefaultPicture(const char* name) {
    // Control needs kSlotCount, a Slot type and Picture(Slot); a freshly built control must
    // already hold a picture in each slot.
    Control control;
    for (std::size_t slot = 0; slot < Control::kSlotCount; ++slot) {
        EXPECT_FALSE(control.Picture(static_cast<typename Control::Slot>(slot)).isNull()) << name << " slot " << slot;
    }
}

TEST_F(SkinControlsGui, ControlsDrawFromTheSkinsOwnPictures) {
    ExpectEveryDefaultPicture<TKXCheckBox>("TKXCheckBox");
    ExpectEveryDefaultPicture<TKXRadioButton>("TKXRadioButton");
    ExpectEveryDefaultPicture<TKXImageButton>("TKXImageButton");
    ExpectEveryDefaultPicture<TKXComboBox>("TKXComboBox");
    ExpectEveryDefaultPicture<TKXProgressBar>("TKXProgressBar");
    ExpectEveryDefaultPicture<TKXTrackBar>("TKXTrackBar");

    TKXTrackBar bar;
    const QImage mark = bar.Picture(TKXTrackBar::MarkRes);
    // An unknown resource name keeps the previous picture; a known one loads ":/skin/<name>.png"
    // from the Qt resources.
    bar.SetResName(TKXTrackBar::MarkRes, "no_such_picture");
    EXPECT_EQ(bar.Picture(TKXTrackBar::MarkRes), mark) << "a name without a picture keeps the slot";
    bar.SetResName(TKXTrackBar::MarkRes, "checkbox_check");
    EXPECT_EQ(bar.Picture(TKXTrackBar::MarkRes), QImage(":/skin/checkbox_check.png"));
}

TEST_F(SkinControlsGui, ABorderlessWindowIsDraggedByItsHandleOnly) {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(300, 200);
    window.move(100, 100);
    auto* caption = new QWidget(&window);
    caption->setGeometry(0, 0, 300, 24);
    auto* body = new QWidget(&window);
    body->setGeometry(0, 24, 300, 176);
    // DragWindowBy makes the caption the handle. The send helper derives each local point from the
    // global one, so press and moves describe one pointer, and a held move of (40,25) moves the
    // window by exactly that.
    DragWindowBy(caption);
    const QPoint start = window.pos();
    const auto send = [](QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    const QPoint grip = caption->mapToGlobal(QPoint(50, 10));
    send(caption, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(caption, QEvent::MouseMove, grip + QPoint(40, 25), Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(40, 25));
    send(caption, QEvent::MouseButtonRelease, grip + QPoint(40, 25), Qt::NoButton);
    // Released: moving no longer drags, and the body was never a handle.
    send(caption, QEvent::MouseMove, grip + QPoint(90, 90), Qt::NoButton);
    const QPoint inBody = body->mapToGlobal(QPoint(50, 50));
    // A press and held move in the body leave the window where the caption drag left it.
    send(body, QEvent::MouseButtonPress, inBody, Qt::LeftButton);
    send(body, QEvent::MouseMove, inBody + QPoint(30, 30), Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(40, 25));
}

}  // namespace
}  // namespace tessel
