/*
 * Builds the parts shared by the failure dialogs. FailureFormFrame comes first: it styles the
 * dialog, puts the caption bar on top and returns the body layout that the caller fills.
 * FailureHeading and FormButton make widgets for that body. FormBottomRow builds the last row,
 * holding the forum link, the caller's action button and a close button that rejects the dialog.
 */
#include "drivers/gui/FailureFormParts.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/HtmlText.h"
#include "drivers/DriverFailureForms.h"
#include "ui/DialogParts.h"
#include "ui/QtText.h"

namespace tessel::drivers {
namespace {

// The widest the device title may be in the heading, in pixels; longer titles are cut by
// CutToWidth.
constexpr int kTitleWidth = 200;

}  // namespace

QVBoxLayout* FailureFormFrame(QDialog* form, std::string_view title, int width, int height) {
    form->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    form->setWindowTitle(Text(title));
    form->setFixedSize(width, height);
    // The first rule is keyed on the form's object name, so the name must be set before this call
    // (TDrvHelpForm does so). That way the background and border apply to the form itself, not to
    // every child widget.
    form->setStyleSheet(QString("#%1 { background: #F4F8FC; border: 1px solid #2F6DB5; }"
                                "#pnlCaption { background: #234374; }"
                                "#pnlCaption QLabel, #pnlCaption QPushButton { color: white; }")
                            .arg(form->objectName()));
    auto* outer = new QVBoxLayout(form);
    // The one-pixel margins keep the stylesheet's one-pixel border visible around the caption bar
    // and the body.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addWidget(DialogCaptionBar(form, true, {{title, "lblTitle"}}));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 10);
    body->setSpacing(8);
    // Stretch 1 gives the body all the height left under the caption bar.
    outer->addLayout(body, 1);
    DragWindowBy(form);
    return body;
}

QLabel* FailureHeading(QWidget* parent, std::string_view heading, std::string_view deviceTitle,
                       std::string_view sentence, std::string& shownTitle) {
    auto* label = new QLabel(parent);
    label->setObjectName("lblHeading");
    const QFontMetrics metrics(label->font());
    // The cut is measured with the label's own font, through the lambda, so the 200-pixel limit
    // matches what the label draws; the result also goes back to the caller through `shownTitle`.
    shownTitle = CutToWidth(deviceTitle, kTitleWidth,
                            [&metrics](std::string_view text) { return metrics.horizontalAdvance(Text(text)); });
    // Rich text for the three styles in one flowing line; the device title comes from outside and
    // is escaped.
    label->setTextFormat(Qt::RichText);
    // Each piece is escaped, so characters such as < or & in a device title show as text instead
    // of changing the markup.
    label->setText(Text("<b>" + EscapeHtml(heading) + "</b> <span style=\"color:#FF0000\">" + EscapeHtml(shownTitle) +
                        "</span> " + EscapeHtml(sentence)));
    label->setWordWrap(true);
    // The label takes no mouse or keyboard interaction, so its text cannot be selected.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QPushButton* FormButton(QWidget* parent, const char* text, const char* name, int width) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setFixedSize(width, 27);
    return button;
}

QHBoxLayout* FormBottomRow(QDialog* form, std::string_view productName,
                           std::function<void(const std::string& url)> openUrl, std::string forumUrl,
                           QPushButton* action) {
    const std::string text = "访问" + std::string(productName) + "论坛";
    // The href is only "#"; the real address is `forumUrl`, passed to `openUrl` when the link is
    // activated.
    auto* forum = new QLabel(Text("<a href=\"#\">" + EscapeHtml(text) + "</a>"), form);
    forum->setObjectName("lblForum");
    forum->setTextFormat(Qt::RichText);
    forum->setCursor(Qt::PointingHandCursor);
    QObject::connect(forum, &QLabel::linkActivated, forum,
                     [openUrl = std::move(openUrl), forumUrl = std::move(forumUrl)] {
                         if (openUrl) openUrl(forumUrl);
                     });
    auto* close = FormButton(form, "关闭", "btnCancel", 75);
    QObject::connect(close, &QPushButton::clicked, form, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(forum);
    // The stretch pushes the action and close buttons to the right end, leaving the forum link on
    // the left.
    row->addStretch(1);
    row->addWidget(action);
    row->addWidget(close);
    return row;
}

}  // namespace tessel::drivers
