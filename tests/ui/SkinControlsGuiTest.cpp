#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "ui/TKXBaseControl.h"
#include "ui/TKXSwitchButton.h"
#include "ui/TShadowForm.h"

namespace tessel {
namespace {

// A picture of `frames` frames side by side, frame k filled with colour k.
QImage Frames(int width, int height, int frames, const std::vector<QColor>& colours) {
    QImage picture(width, height, QImage::Format_ARGB32);
    QPainter painter(&picture);
    const int frameWidth = width / frames;
    for (int k = 0; k < frames; ++k)
        painter.fillRect(k * frameWidth, 0, frameWidth, height, colours[static_cast<std::size_t>(k)]);
    return picture;
}

class SkinControlsGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "gui-test";
        static char* argv[] = {name, nullptr};
        s_application = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { s_application.reset(); }
    static inline std::unique_ptr<QApplication> s_application;
};

TEST_F(SkinControlsGui, ButtonDrawsTheFrameOfItsState) {
    TKXStandardButton button;
    button.SetImageModel(ui::ImageModel::HorizontalModel, 4);
    button.SetPicture(Frames(400, 30, 4, {Qt::red, Qt::green, Qt::blue, Qt::gray}));
    EXPECT_EQ(button.size(), QSize(100, 30));
    EXPECT_EQ(button.grab().toImage().pixelColor(50, 15), QColor(Qt::red));
    button.setEnabled(false);
    EXPECT_EQ(button.State(), ui::ControlState::Disabled);
    EXPECT_EQ(button.grab().toImage().pixelColor(50, 15), QColor(Qt::gray)) << "the fourth frame";

    TKXStandardButton three;
    three.SetImageModel(ui::ImageModel::HorizontalModel, 3);
    three.SetPicture(Frames(300, 30, 3, {Qt::red, Qt::green, Qt::blue}));
    three.setEnabled(false);
    QImage drawn(three.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    three.render(&drawn, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(drawn.pixelColor(50, 15), QColor(Qt::white)) << "three frames draw nothing while disabled";
}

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

// The tab drawn over white, so that what it leaves undrawn stays white.
QImage DrawnOverWhite(QWidget& widget) {
    QImage drawn(widget.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    widget.render(&drawn, {}, {}, QWidget::RenderFlags());
    return drawn;
}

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

TEST_F(SkinControlsGui, ShadowFollowsItsTarget) {
    EXPECT_EQ(TShadowForm::ShadowGeometry(QRect(100, 50, 800, 570)), QRect(95, 47, 810, 580));
    QWidget target(nullptr, Qt::FramelessWindowHint);
    target.setGeometry(100, 50, 300, 200);
    TShadowForm shadow(&target);
    target.show();
    EXPECT_TRUE(shadow.isVisible());
    EXPECT_EQ(shadow.geometry(), TShadowForm::ShadowGeometry(target.frameGeometry()));
    target.move(140, 90);
    target.resize(320, 210);
    EXPECT_EQ(shadow.geometry(), TShadowForm::ShadowGeometry(target.frameGeometry()));
    target.hide();
    EXPECT_FALSE(shadow.isVisible());
    // The picture is the skin's own: corners fade to nothing.
    const QImage picture(":/skin/ShadowImage.png");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
}

}  // namespace
}  // namespace tessel
