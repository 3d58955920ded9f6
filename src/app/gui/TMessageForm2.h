#pragma once
// The driver page's message window: a bold title, the message, "我知道了" and a link to the forum.
#include <functional>
#include <string_view>

#include <QDialog>
#include <QString>

namespace tessel {

/// The icon of a driver message: 1 a warning, 2 an error, anything else information.
std::string_view DriverMessageIcon(int kind);

class TMessageForm2 : public QDialog {
    Q_OBJECT
public:
    /// `openForum` runs when "访问论坛" is clicked; "我知道了" closes the window (accepted).
    TMessageForm2(std::string_view title, std::string_view text, int kind, std::function<void()> openForum,
                  QWidget* parent = nullptr);

    QString IconResource() const { return m_iconResource; }

private:
    QString m_iconResource;
    std::function<void()> m_openForum;
};

}  // namespace tessel
