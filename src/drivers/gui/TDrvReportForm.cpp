/*
 * Builds the failure-report dialog: a heading with the device title, three contact fields in a
 * grid, and a bottom row that holds the submit button. Submit reads the three fields and refuses
 * when HasContact finds none. Otherwise it joins the statistics text and the contacts through
 * FailureReportContent and hands the result, with the form-encoded hardware id, to the send
 * callback. Only a successful send calls reported and accepts the dialog.
 */
#include "drivers/gui/TDrvReportForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "drivers/DriverFailureForms.h"
#include "drivers/gui/FailureFormParts.h"
#include "net/FormEncoding.h"
#include "ui/DialogParts.h"
#include "ui/QtText.h"

namespace tessel::drivers {
namespace {

// Each contact field gets its object name, a fixed width of 200 pixels and a length limit.
QLineEdit* ContactField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setFixedWidth(200);
    // Contact numbers and addresses are short; the report is sent in a web address.
    field->setMaxLength(64);
    return field;
}

}  // namespace

TDrvReportForm::TDrvReportForm(Context context, QWidget* parent) : QDialog(parent), m_context(std::move(context)) {
    setObjectName("TDrvReportForm");
    QVBoxLayout* body = FailureFormFrame(this, "提交驱动安装失败报告", 440, 250);

    body->addWidget(FailureHeading(this, "即将向工作人员提交", m_context.deviceTitle,
                                   "安装失败的具体报告，如果您愿意，请填写您的联系方式，工作人员可能会联系您解决问题。",
                                   m_shownTitle));

    m_qq = ContactField(this, "edtQQ");
    m_msn = ContactField(this, "edtMSN");
    m_fetion = ContactField(this, "edtFetion");
    auto* fields = new QGridLayout;
    fields->setContentsMargins(40, 4, 0, 4);
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(8);
    fields->addWidget(PlainLabel("QQ号码：", this, "lblQQ"), 0, 0, Qt::AlignRight);
    fields->addWidget(m_qq, 0, 1, Qt::AlignLeft);
    fields->addWidget(PlainLabel("MSN号码：", this, "lblMSN"), 1, 0, Qt::AlignRight);
    fields->addWidget(m_msn, 1, 1, Qt::AlignLeft);
    fields->addWidget(PlainLabel("飞信号码：", this, "lblFetion"), 2, 0, Qt::AlignRight);
    fields->addWidget(m_fetion, 2, 1, Qt::AlignLeft);
    fields->setColumnStretch(1, 1);
    body->addLayout(fields);
    body->addStretch(1);

    auto* submit = FormButton(this, "提交", "btnSubmit", 75);
    submit->setDefault(true);
    // A refused or failed submission returns before accept(), so the dialog stays open and the
    // fields keep what was typed.
    connect(submit, &QPushButton::clicked, this, [this] { Submit(); });
    body->addLayout(FormBottomRow(this, m_context.productName, m_context.openUrl, m_context.forumUrl, submit));
}

void TDrvReportForm::Submit() {
    const std::string qq = m_qq->text().toStdString();
    const std::string msn = m_msn->text().toStdString();
    const std::string fetion = m_fetion->text().toStdString();
    if (!HasContact(qq, msn, fetion)) {
        if (m_context.notify) m_context.notify("没有输入联系方式", "请至少输入一项联系方式。");
        // Focus goes to the QQ field, the first of the three, so the user can type a contact at
        // once.
        m_qq->setFocus();
        return;
    }
    // A missing statisticsText callback gives an empty first part instead of stopping the report.
    const std::string statistics = m_context.statisticsText ? m_context.statisticsText() : std::string();
    const std::string content = FailureReportContent(statistics, qq, msn, fetion);
    // A missing send callback is treated like a failed send, so the user sees the same network
    // message and the row is not marked reported.
    if (!m_context.send || !m_context.send(UrlEncode(m_context.hardwareId), content)) {
        if (m_context.notify) m_context.notify("提交失败", "报告没有提交成功，请检查您的网络连接后再试一次。");
        return;
    }
    if (m_context.reported) m_context.reported();
    accept();
}

}  // namespace tessel::drivers
