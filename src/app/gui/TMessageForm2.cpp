/*
 * Shows a driver message in a fixed layout. It has a bold title that is always present, a 48-pixel
 * icon chosen by kind, and a flat "访问论坛" button that runs the stored callback without closing. A
 * default "我知道了" button accepts the dialog.
 */
#include "app/gui/TMessageForm2.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ProductInfo.h"
#include "app/gui/MessageIcons.h"

namespace tessel {

// Kind 1 maps to the warning icon and kind 2 to the error icon; every other value, including 0 and
// negatives, gives information.
std::string_view DriverMessageIcon(int kind) {
    if (kind == 1) return kDriverIconWarning;
    if (kind == 2) return kDriverIconError;
    return kDriverIconInformation;
}

// openForum is moved into m_openForum, so the click lambda below calls the dialog's own copy.
TMessageForm2::TMessageForm2(std::string_view title, std::string_view text, int kind, std::function<void()> openForum,
                             QWidget* parent)
    : QDialog(parent), m_openForum(std::move(openForum)) {
    // The caption is the product name, a space, and the site host, each converted with its
    // explicit length.
    setWindowTitle(QString::fromUtf8(kProductName.data(), static_cast<qsizetype>(kProductName.size())) + ' ' +
                   QString::fromUtf8(kSiteHost.data(), static_cast<qsizetype>(kSiteHost.size())));
    // The icon name is computed once and used both for IconResource and for the pixmap, so the two
    // always agree.
    const std::string_view icon = DriverMessageIcon(kind);
    m_iconResource = QString::fromUtf8(icon.data(), static_cast<qsizetype>(icon.size()));

    auto* picture = new QLabel(this);
    picture->setObjectName("imgIcon");
    picture->setPixmap(MessageIconPixmap(icon, 48));
    auto* titleLabel = new QLabel(MessageText(title), this);
    titleLabel->setObjectName("lblTitle");
    titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    auto* textLabel = new QLabel(MessageText(text), this);
    textLabel->setObjectName("lblText");
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);

    auto* forum = new QPushButton(QString::fromUtf8("访问论坛"), this);
    forum->setObjectName("lnkForum");
    forum->setFlat(true);
    forum->setCursor(Qt::PointingHandCursor);
    // Guards against an empty callback; the dialog stays open after the click.
    connect(forum, &QPushButton::clicked, this, [this] {
        if (m_openForum) m_openForum();
    });
    auto* ok = new QPushButton(QString::fromUtf8("我知道了"), this);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // The title stacks above the text, which gets stretch 1 so that extra height goes to the
    // message.
    auto* texts = new QVBoxLayout;
    texts->addWidget(titleLabel);
    texts->addWidget(textLabel, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(picture, 0, Qt::AlignTop);
    body->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(forum);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
    setModal(true);
}

}  // namespace tessel
