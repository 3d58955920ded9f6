/*
 * Shows the dead-pixel test window. Each mouse press raises a click count, and `DeadPixelAfter` of
 * that count gives the background and text colours. When it gives none, the window closes, and
 * because it is delete-on-close it is destroyed.
 */
#include "tools/gui/TFormTest.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "tools/ScreenTests.h"

namespace tessel {
namespace {

QColor ToQColor(const Rgb& rgb) {
    return {rgb.red, rgb.green, rgb.blue};
}

}  // namespace

TFormTest::TFormTest(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("TFormTest");
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(QString::fromUtf8("纯色: 液晶显示器坏点检测 ( 点击屏幕继续 )"), this);
    m_label->setAlignment(Qt::AlignCenter);
    // The label lets mouse presses through, so a click on the text moves to the next screen like a
    // click anywhere else.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = m_label->font();
    font.setPointSize(14);
    m_label->setFont(font);
    layout->addWidget(m_label);
    ShowScreen();
}

void TFormTest::ShowScreen() {
    // The click count alone picks the screen; 0 gives the first one, shown from the constructor.
    const auto screen = DeadPixelAfter(m_clicks);
    if (!screen) {
        close();
        return;
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(screen->background));
    palette.setColor(QPalette::WindowText, ToQColor(screen->text));
    setPalette(palette);
}

void TFormTest::mousePressEvent(QMouseEvent* event) {
    ++m_clicks;
    ShowScreen();
    event->accept();
}

void TFormTest::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tessel
