#pragma once
// The dead-pixel test: a borderless window over the whole screen in one plain colour at a time,
// the next with every click; the seventh click or Escape closes it.
#include <QWidget>

class QLabel;

namespace tessel {

class TFormTest : public QWidget {
    Q_OBJECT
public:
    explicit TFormTest(QWidget* parent = nullptr);
    int Clicks() const { return m_clicks; }
    QLabel* Label() const { return m_label; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowScreen();

    QLabel* m_label = nullptr;
    int m_clicks = 0;
};

}  // namespace tessel
