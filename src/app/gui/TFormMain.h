#pragma once
// The main window: borderless 800 × 570, found by a second instance through its caption, which
// hands it the restore and page messages. Its pages arrive with their subsystems; until then it
// shows the start-up hardware report.
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QWidget>

#include "app/StartupArguments.h"
#include "platform/WindowDirectory.h"

class QPlainTextEdit;

namespace tessel {

class TFormMain : public QWidget {
    Q_OBJECT
public:
    TFormMain(platform::WindowDirectory& directory, const std::vector<std::string>& reportLines,
              std::optional<StartPage> startPage, QWidget* parent = nullptr);
    ~TFormMain() override;

    /// The page to open once detection completes (from "/page=" or a second instance).
    std::optional<StartPage> StartPageRequest() const { return m_startPage; }
    platform::WindowHandle Handle() const { return m_handle; }

    /// Shows the window normally and brings it to the front.
    void RestoreWindow();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::int64_t WndProc(platform::WindowMessage& message);

    platform::WindowDirectory& m_directory;
    platform::WindowHandle m_handle = 0;
    std::optional<StartPage> m_startPage;
    QPoint m_dragOffset;
};

}  // namespace tessel
