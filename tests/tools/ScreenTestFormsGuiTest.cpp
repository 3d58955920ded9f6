/*
 * Drives the two screen-test windows with synthetic Qt events: the colour quality test
 * (TFormLCDColorTest), which walks four colour steps and then shows a grade, and the dead-pixel
 * test (TFormTest), which changes colour on each click and closes on the seventh. The helpers send
 * a left-button press or an Escape key straight to a widget with sendEvent, so the form's handler
 * runs before the call returns and no real input is needed. Each test holds its form in a
 * QPointer, closes or ends it, pumps events, and checks that the window deleted itself.
 * Screenshots are saved only when TESSEL_SCREENSHOT_DIR is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include "support/QtTestApplication.h"
#include "tools/gui/TFormLCDColorTest.h"
#include "tools/gui/TFormTest.h"

namespace tessel {
namespace {

using ScreenTestFormsGui = test::QtApplicationSuite;

// A press of the left button, as the mouse gives it.
void Click(QWidget* widget, QPoint at = {5, 5}) {
    // Only a press is sent, with no release; the step checks after each Click show that the forms
    // act on the press alone. The global position is mapped from the local one so that both agree.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

void PressEscape(QWidget* widget) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &escape);
}

void Save(QWidget* widget, const char* name) {
    // With the variable unset, nothing is written. Otherwise the grab lands in that folder as
    // <name>.png.
    if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
        widget->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
}

// This reads the palette's Window role, the colour the form sets for its step, and not the pixels
// it draws.
QColor Background(const QWidget* widget) {
    return widget->palette().color(QPalette::Window);
}

TEST_F(ScreenTestFormsGui, QualityTestWalksTheFourColoursToItsGrade) {
    // The QPointer turns null when the form is deleted, so the end of the test can tell whether
    // closing freed the window that was allocated here.
    QPointer<TFormLCDColorTest> form = new TFormLCDColorTest;
    form->resize(1024, 768);
    form->show();
    auto* column = form->findChild<QLabel*>("column26");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->palette().color(QPalette::WindowText), QColor(254, 254, 254));
    // The columns are laid out at a pitch of 1024 / 27 = 37 in integer division, so column 26
    // starts at x = 962, with y 180, width 32 and height 410.
    EXPECT_EQ(column->geometry(), QRect(26 * (1024 / 27), 180, 32, 410));
    // Clicks on the start panel's columns count for nothing until the test starts.
    form->ClickColumn(3);
    EXPECT_EQ(form->Test().Step(), ColorStep::Grey);
    // Once Start is pressed, the first column click answers the grey step.
    form->findChild<QPushButton*>("btnStart")->click();

    // A real mouse press on column 26 records the grey answer and moves to Blue, which turns the
    // background to pure blue and the column text to 0,0,254.
    Click(column);
    EXPECT_EQ(form->Test().Step(), ColorStep::Blue);
    EXPECT_EQ(Background(form), QColor(0, 0, 255));
    EXPECT_EQ(column->palette().color(QPalette::WindowText), QColor(0, 0, 254));
    Save(form, "screen-test-blue");
    form->ClickColumn(26);
    form->ClickColumn(26);
    EXPECT_EQ(Background(form), QColor(255, 0, 0));
    form->ClickColumn(25);
    // The answers 26, 26, 26, 25 give the same grade as the matching row of the GradeOf table in
    // ScreenTestsTest.
    ASSERT_TRUE(form->Grade());
    EXPECT_EQ(form->Grade()->text, "优质显示器");
    auto* result = form->findChild<QWidget*>("pnlResult");
    EXPECT_TRUE(result->isVisible());
    bool marked = false;
    for (auto* label : result->findChildren<QLabel*>()) {
        if (label->text() == QString::fromUtf8("优质显示器") &&
            label->palette().color(QPalette::WindowText) == QColor(0x56, 0xA0, 0x25)) {
            marked = true;
        }
    }
    EXPECT_TRUE(marked) << "the grade's legend entry is marked";
    Save(form, "screen-test-result");
    form->close();
    // The deletion that follows close happens only once queued events run, so the QPointer is
    // checked after processEvents.
    QApplication::processEvents();
    EXPECT_TRUE(form.isNull()) << "closed windows are freed";
}

TEST_F(ScreenTestFormsGui, EscapeEndsEitherTestAtAnyStep) {
    QPointer<TFormLCDColorTest> quality = new TFormLCDColorTest;
    quality->show();
    quality->StartTest();
    quality->ClickColumn(20);
    // Escape ends the quality test in the middle of its steps, and the dead-pixel form on its
    // first screen.
    PressEscape(quality);
    QApplication::processEvents();
    EXPECT_TRUE(quality.isNull());

    QPointer<TFormTest> pixels = new TFormTest;
    pixels->show();
    PressEscape(pixels);
    QApplication::processEvents();
    EXPECT_TRUE(pixels.isNull());
}

TEST_F(ScreenTestFormsGui, DeadPixelTestChangesColourWithEveryClickAndTheSeventhCloses) {
    QPointer<TFormTest> form = new TFormTest;
    form->resize(640, 480);
    form->show();
    EXPECT_EQ(Background(form), QColor(0, 0, 0));
    EXPECT_EQ(form->Label()->text(), QString::fromUtf8("纯色: 液晶显示器坏点检测 ( 点击屏幕继续 )"));
    // These are the backgrounds DeadPixelAfter gives for one to six clicks, in the same order.
    const QColor expected[] = {{255, 0, 0}, {0, 128, 0}, {0, 0, 255}, {255, 180, 0}, {255, 255, 255}, {128, 128, 128}};
    for (const QColor& colour : expected) {
        Click(form, {20, 20});
        ASSERT_FALSE(form.isNull());
        EXPECT_EQ(Background(form), colour);
    }
    // After the sixth click the background is grey and the text is white. The seventh click closes
    // the window.
    EXPECT_EQ(form->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    Click(form, {20, 20});
    QApplication::processEvents();
    EXPECT_TRUE(form.isNull());
}

}  // namespace
}  // namespace tessel
