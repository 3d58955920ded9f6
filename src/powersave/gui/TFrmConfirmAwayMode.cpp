/*
 * A frameless modal dialog asks the user to confirm an action of a named kind, looked up with
 * FindConfirmKind. It shows the kind's headline, text, optional tip and OK caption beside an
 * exclamation picture. Its "以后不再提示" checkbox writes the kind's notice setting as soon as it is
 * clicked. Execute builds the dialog over the parent's top-level window and runs it, with a
 * ModalDialogScope held on the global state while it runs. showEvent centres the dialog's body
 * over the owner's body, leaving the shadow margins out.
 */
#include "powersave/gui/TFrmConfirmAwayMode.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/GlobalState.h"
#include "ui/DialogParts.h"
#include "ui/QtText.h"
#include "ui/TShadowForm.h"

namespace tessel {

TFrmConfirmAwayMode::TFrmConfirmAwayMode(std::string_view kind, SettingsContext settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_kind(FindConfirmKind(kind).value_or(*FindConfirmKind("ConfirmAwayMode"))),
      m_settings(std::move(settings)) {
    setWindowTitle(QString::fromUtf8("提示"));
    setModal(true);
    setFixedWidth(460);
    setObjectName("TFrmConfirmAwayMode");
    setStyleSheet(
        "#pnlBody { background: #F4F8FC; border: 1px solid #2F6DB5; }"
        "#pnlCaption { background: #234374; }"
        "#pnlCaption QLabel, #pnlCaption QPushButton { color: white; }");

    // The caption bar: the tray logo, "Tessel", "- 提示" and the close button.
    auto* caption = DialogCaptionBar(this, true, {{"Tessel", "lblProduct"}, {"- 提示", "lblCaption"}});

    auto* icon = new QLabel(this);
    icon->setObjectName("imgExclamation");
    icon->setPixmap(QPixmap(":/skin/ICON_EXCLAMATION_60.png"));
    icon->setFixedSize(60, 60);

    auto* headline = PlainLabel(m_kind.headline, this, "lblHeadline");
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    auto* text = PlainLabel(m_kind.text, this, "lblText");
    text->setWordWrap(true);
    auto* tip = PlainLabel(m_kind.tip, this, "lblTip");
    tip->setWordWrap(true);
    tip->setStyleSheet("color: #707070;");
    // The tip takes no room when the kind has none.
    tip->setVisible(!m_kind.tip.empty());

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(headline);
    texts->addWidget(text);
    texts->addWidget(tip);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(16, 14, 16, 6);
    body->setSpacing(14);
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(texts, 1);

    m_noMoreNotice = new QCheckBox(QString::fromUtf8("以后不再提示"), this);
    m_noMoreNotice->setObjectName("chkNoMoreNotice");
    connect(m_noMoreNotice, &QCheckBox::clicked, this, [this] { NoticeClicked(); });
    auto* ok = new QPushButton(Text(m_kind.okText), this);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    // Twenty pixels wider than its caption needs, because the caption differs between kinds.
    ok->setMinimumWidth(ok->sizeHint().width() + 20);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setObjectName("btnCancel");
    cancel->setMinimumWidth(80);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 6, 16, 12);
    buttons->addWidget(m_noMoreNotice);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    // The body carries the frame and background, so the shadow's margin around it stays clear.
    auto* panel = new QWidget(this);
    panel->setObjectName("pnlBody");
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addLayout(body);
    layout->addLayout(buttons);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->addWidget(panel);

    DragWindowBy(this);
    TShadowForm::Attach(this);
}

bool TFrmConfirmAwayMode::Execute(std::string_view kind, const SettingsContext& settings, QWidget* parent,
                                  GlobalState* state) {
    // Parented to the top-level window, which showEvent then centres on.
    TFrmConfirmAwayMode dialog(kind, settings, parent ? parent->window() : nullptr);
    std::optional<ModalDialogScope> modal;
    // The scope lives until return, so it covers the whole exec.
    if (state) modal.emplace(*state);
    return dialog.exec() == QDialog::Accepted;
}

void TFrmConfirmAwayMode::NoticeClicked() {
    // Stored at once: cancelling afterwards still keeps the choice.
    SettingsStore(m_settings).WriteBool(m_kind.notice, !m_noMoreNotice->isChecked());
}

void TFrmConfirmAwayMode::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The size is fixed from the layout before the geometry is used for centring.
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        // Body over body: the shadows' margins take no part in the centring.
        const QRect area = TShadowForm::BodyOf(owner->window());
        const QRect self = TShadowForm::BodyOf(this);
        // Puts the own body's centre on the owner's body centre. Example: owner body centre
        // (500,400), own body centre 240,110 from the frame's top-left, so the dialog moves to
        // (260,290).
        move(area.center() - (self.center() - frameGeometry().topLeft()));
    }
}

}  // namespace tessel
