/*
 * Builds a modal message dialog from a MessageFormOptions value. Three factory functions fill the
 * options for a notice or question, a driver message, and a titled notice, and the constructor
 * turns any such options into widgets. The constructor moves the forum callback into the dialog,
 * creates the widgets in focus order, and then assembles the layouts: the icon on the left, the
 * title (if any) above the text, and a button row below with the forum link on the left and
 * "确定"/"取消" on the right.
 */
#include "app/gui/TMessageForm.h"

#include <utility>

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ProductInfo.h"
#include "app/gui/MessageIcons.h"

namespace tessel {
namespace {

// Passes an explicit length, so a string_view that is not null-terminated still converts exactly
// its own bytes.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Any kind other than 1 or 2 (for example 0, 3 or -1) falls through to the information icon.
std::string_view DriverMessageIcon(int kind) {
    if (kind == 1) return kDriverIconWarning;
    if (kind == 2) return kDriverIconError;
    return kDriverIconInformation;
}

// With informationOnly true the dialog gets the exclamation icon and no cancel button. With false
// it gets the question icon plus "取消", so the caller can tell the answer from accept versus
// reject.
MessageFormOptions MessageFormOptions::Message(std::string_view text, bool informationOnly) {
    MessageFormOptions options;
    options.caption = std::string(kProductName) + "- 提示";
    options.icon = informationOnly ? kIconExclamation : kIconQuestion;
    options.text = text;
    options.cancelButton = !informationOnly;
    return options;
}

// openForum is moved into the options, and from there the dialog constructor moves it again into
// m_openForum.
MessageFormOptions MessageFormOptions::DriverMessage(std::string_view title, std::string_view text, int kind,
                                                     std::function<void()> openForum) {
    MessageFormOptions options;
    options.caption = std::string(kProductName) + ' ' + std::string(kSiteHost);
    options.icon = DriverMessageIcon(kind);
    options.iconSize = 48;
    options.titleRow = TitleRow::Shown;
    options.title = title;
    options.text = text;
    options.okText = "我知道了";
    options.forumLink = true;
    options.openForum = std::move(openForum);
    return options;
}

MessageFormOptions MessageFormOptions::Notice(std::string_view title, std::string_view text) {
    MessageFormOptions options;
    options.caption = std::string(kProductName) + ' ' + std::string(kSiteHost) + " - 提示";
    options.icon = kIconExclamation;
    options.titleRow = TitleRow::WhenNotEmpty;
    options.title = title;
    options.text = text;
    return options;
}

// options is taken by value, and its openForum is moved out in the initializer, so the body must
// not rely on options.openForum afterwards.
TMessageForm::TMessageForm(MessageFormOptions options, QWidget* parent)
    : QDialog(parent), m_openForum(std::move(options.openForum)) {
    setWindowTitle(FromUtf8(options.caption));
    // Keeps the icon's name rather than the pixmap, so IconResource reports which picture was
    // chosen.
    m_iconResource = FromUtf8(options.icon);

    // Widgets are made in the order the focus moves through them.
    auto* picture = new QLabel(this);
    picture->setObjectName("imgIcon");
    picture->setPixmap(MessageIconPixmap(options.icon, options.iconSize));
    QLabel* titleLabel = nullptr;
    // With TitleRow::None no title label exists at all. The layout code below checks titleLabel
    // for null to decide whether the text sits directly beside the icon.
    if (options.titleRow != MessageFormOptions::TitleRow::None) {
        titleLabel = new QLabel(MessageText(options.title), this);
        titleLabel->setObjectName("lblTitle");
        // Plain text keeps any markup-like characters in the title from being rendered as rich
        // text; the text label below does the same.
        titleLabel->setTextFormat(Qt::PlainText);
        QFont bold = titleLabel->font();
        bold.setBold(true);
        titleLabel->setFont(bold);
        // The label still sits in the layout when hidden, but a hidden widget takes no space in a
        // Qt box layout, so an empty title lets the text move up.
        if (options.titleRow == MessageFormOptions::TitleRow::WhenNotEmpty) {
            titleLabel->setVisible(!options.title.empty());
        }
    }
    auto* textLabel = new QLabel(MessageText(options.text), this);
    textLabel->setObjectName("lblText");
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);

    QPushButton* forum = nullptr;
    if (options.forumLink) {
        forum = new QPushButton(QString::fromUtf8("访问论坛"), this);
        forum->setObjectName("lnkForum");
        forum->setFlat(true);
        forum->setCursor(Qt::PointingHandCursor);
        // The callback may be empty, hence the check. Clicking the link never closes the dialog.
        connect(forum, &QPushButton::clicked, this, [this] {
            if (m_openForum) m_openForum();
        });
    }
    auto* ok = new QPushButton(FromUtf8(options.okText), this);
    ok->setObjectName("btnOK");
    // Being the default button, OK is triggered by Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QPushButton* cancel = nullptr;
    if (options.cancelButton) {
        cancel = new QPushButton(QString::fromUtf8("取消"), this);
        cancel->setObjectName("btnCancel");
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    auto* body = new QHBoxLayout;
    body->addWidget(picture, 0, Qt::AlignTop);
    if (titleLabel) {
        auto* texts = new QVBoxLayout;
        texts->addWidget(titleLabel);
        // A stretch factor of 1 gives the text any extra vertical space, so the title keeps its
        // natural height.
        texts->addWidget(textLabel, 1);
        body->addLayout(texts, 1);
    } else {
        body->addWidget(textLabel, 1);
    }
    auto* buttons = new QHBoxLayout;
    if (forum) buttons->addWidget(forum);
    // The stretch keeps the forum link at the left edge and pushes OK and Cancel to the right.
    buttons->addStretch(1);
    buttons->addWidget(ok);
    if (cancel) buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
    setModal(true);
}

}  // namespace tessel
