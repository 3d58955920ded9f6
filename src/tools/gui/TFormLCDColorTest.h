#pragma once
// "屏幕检测": the display quality test over the whole screen. A start panel explains the five
// steps; then 27 columns of text in ever lighter shades, in grey, blue, green and red, and the
// user clicks the last column they can read; the result panel names the display's grade and marks
// it in the legend. Escape closes it in any step (before the red step: no result).
#include <array>
#include <optional>

#include <QWidget>

#include "tools/ScreenTests.h"

class QLabel;
class QPushButton;

namespace tessel {

class TFormLCDColorTest : public QWidget {
    Q_OBJECT
public:
    explicit TFormLCDColorTest(QWidget* parent = nullptr);

    /// Clicks column 0–26 as the mouse does.
    void ClickColumn(int column);
    void StartTest();
    const ColorTest& Test() const { return m_test; }
    const std::optional<DisplayGrade>& Grade() const { return m_grade; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Recolour();
    void PlaceColumns();
    void ShowResult();

    ColorTest m_test;
    std::optional<DisplayGrade> m_grade;
    std::array<QLabel*, kColorTestColumns> m_columns{};
    QWidget* m_start = nullptr;
    QWidget* m_result = nullptr;
    QLabel* m_stepLine = nullptr;
    QLabel* m_instruction = nullptr;
    QLabel* m_resultText = nullptr;
    std::array<QLabel*, 5> m_legend{};
};

}  // namespace tessel
