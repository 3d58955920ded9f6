#include "app/gui/TMessageForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ProductInfo.h"
#include "app/gui/MessageIcons.h"

namespace tessel {

TMessageForm::TMessageForm(std::string_view text, bool informationOnly, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kProductName.data(), static_cast<qsizetype>(kProductName.size())) +
                   QString::fromUtf8("- 提示"));
    const std::string_view icon = informationOnly ? kIconExclamation : kIconQuestion;
    m_iconResource = QString::fromUtf8(icon.data(), static_cast<qsizetype>(icon.size()));

    auto* picture = new QLabel(this);
    picture->setObjectName("imgIcon");
    picture->setPixmap(MessageIconPixmap(icon, 60));
    m_text = new QLabel(MessageText(text), this);
    m_text->setObjectName("lblText");
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);

    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_ok->setObjectName("btnOK");
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* body = new QHBoxLayout;
    body->addWidget(picture, 0, Qt::AlignTop);
    body->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    if (!informationOnly) {
        m_cancel = new QPushButton(QString::fromUtf8("取消"), this);
        m_cancel->setObjectName("btnCancel");
        connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(m_cancel);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
    setModal(true);
}

}  // namespace tessel
