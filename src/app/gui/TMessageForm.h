#pragma once
// The program's own message window. One window serves every message the program shows: a notice
// or a question, a driver message with its forum link, a notice with a bold title. What differs
// between them (caption, icon, title row, buttons, link) is given in MessageFormOptions.
#include <functional>
#include <string>
#include <string_view>

#include <QDialog>
#include <QString>

namespace tessel {

/// The icon of a driver message: 1 a warning, 2 an error, anything else information.
std::string_view DriverMessageIcon(int kind);

/// What a message window shows and offers. Texts are UTF-8, lines broken with "\r".
struct MessageFormOptions {
    /// Whether there is a bold title line above the text, and when it is shown.
    enum class TitleRow {
        None,         ///< no title line: the text sits beside the icon alone
        Shown,        ///< always shown, even when the title is empty
        WhenNotEmpty  ///< shown only when the title is not empty
    };

    std::string caption;
    std::string icon;  ///< the name of the icon picture (MessageIcons.h)
    int iconSize = 60;
    TitleRow titleRow = TitleRow::None;
    std::string title;
    std::string text;
    std::string okText = "确定";
    /// A "取消" button right of "确定" that rejects the window.
    bool cancelButton = false;
    /// A flat "访问论坛" link at the left of the buttons; it runs `openForum` (when set) and leaves
    /// the window open.
    bool forumLink = false;
    std::function<void()> openForum;

    /// "<product>- 提示": a notice (exclamation icon, "确定" only) or a question (question icon,
    /// "确定" and "取消").
    static MessageFormOptions Message(std::string_view text, bool informationOnly);
    /// "<product> <site>": a driver message with the icon of `kind` (48 pixels), a bold title that
    /// is always shown, "我知道了" and the forum link.
    static MessageFormOptions DriverMessage(std::string_view title, std::string_view text, int kind,
                                            std::function<void()> openForum);
    /// "<product> <site> - 提示": a notice with the exclamation icon, a bold title shown when it is
    /// not empty, and "确定".
    static MessageFormOptions Notice(std::string_view title, std::string_view text);
};

class TMessageForm : public QDialog {
    Q_OBJECT
public:
    /// The window is modal; "确定" accepts it, "取消" and closing reject it.
    explicit TMessageForm(MessageFormOptions options, QWidget* parent = nullptr);

    /// The name of the icon picture shown.
    QString IconResource() const { return m_iconResource; }

private:
    QString m_iconResource;
    std::function<void()> m_openForum;
};

}  // namespace tessel
