/*
 * Shows a notice dialog with the exclamation icon at 60 pixels, a bold title, the word-wrapped
 * message, and a single default "确定" button that accepts. The caption adds " - 提示" after the
 * product name and site host.
 */
#include "app/gui/TMessageForm3.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ProductInfo.h"
#include "app/gui/MessageIcons.h"

namespace tessel {

TMessageForm3::TMessageForm3(std::string_view title, std::string_view text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kProductName.data(), static_cast<qsizetype>(kProductName.size())) + ' ' +
                   QString::fromUtf8(kSiteHost.data(), static_cast<qsizetype>(kSiteHost.size())) +
                   QString::fromUtf8(" - 提示"));
    // Records the exclamation icon's name, the same one drawn below, for IconResource.
    m_iconResource = QString::fromUtf8(kIconExclamation.data(), static_cast<qsizetype>(kIconExclamation.size()));

    auto* picture = new QLabel(this);
    picture->setObjectName("imgIcon");
    picture->setPixmap(MessageIconPixmap(kIconExclamation, 60));
    auto* titleLabel = new QLabel(MessageText(title), this);
    titleLabel->setObjectName("lblTitle");
    titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    // An empty title hides its label; a hidden widget takes no space in the box layout, so the
    // message moves up next to the icon's top.
    titleLabel->setVisible(!title.empty());
    auto* textLabel = new QLabel(MessageText(text), this);
    textLabel->setObjectName("lblText");
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(titleLabel);
    texts->addWidget(textLabel, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(picture, 0, Qt::AlignTop);
    body->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    // The stretch before OK pushes the single button to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
    setModal(true);
}

}  // namespace tessel
