#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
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
