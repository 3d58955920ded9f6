// The report of a failed driver installation: refused without a contact, the content and hid it
// sends, the row marked reported only after a successful send, and the device title as drawn.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "drivers/gui/TDrvReportForm.h"
#include "support/QtTestApplication.h"

namespace tessel::drivers {
namespace {

// One call of the send hook as the form made it: the hardware id after the form encoded it, and
// the content string it built.
struct Sent {
    std::string hid;
    std::string content;
};

// One call of the notify hook, holding the title and text that the tests compare with the exact
// strings the form shows.
struct Notice {
    std::string title;
    std::string text;
};

// The page's side of the form: what was sent, said and marked.
class ReportFormTest : public test::QtApplicationSuite {
protected:
    // Every hook writes into this fixture's members, so a test reads back what the form sent,
    // opened, said and marked. Send returns sendSucceeds as it stands at call time, so a test can
    // flip it between two clicks.
    TDrvReportForm::Context MakeContext(std::string title = "Realtek RTL8822BE 无线网卡") {
        TDrvReportForm::Context context;
        context.deviceTitle = std::move(title);
        context.hardwareId = "PCI\\VEN_10EC&DEV_B822";
        // This text leads the sent content unchanged, ahead of the contact fields, and its own '='
        // and '&' are not encoded.
        context.statisticsText = [] { return std::string("pid=7&ver=2.1"); };
        context.send = [this](const std::string& hid, const std::string& content) {
            sent.push_back({hid, content});
            return sendSucceeds;
        };
        context.openUrl = [this](const std::string& url) { opened.push_back(url); };
        context.forumUrl = "http://bbs.tessel.test/forum";
        context.productName = "Tessel";
        context.notify = [this](const std::string& noticeTitle, const std::string& text) {
            notices.push_back({noticeTitle, text});
        };
        // Counts calls of reported; the tests expect exactly one after a successful send and none
        // in every other case.
        context.reported = [this] { ++reportedCount; };
        return context;
    }

    // Looks the edits up by object name and dereferences them without a check, so these names must
    // match the ones the form gives its widgets.
    static void Fill(TDrvReportForm& form, const char* qq, const char* msn, const char* fetion) {
        form.findChild<QLineEdit*>("edtQQ")->setText(QString::fromUtf8(qq));
        form.findChild<QLineEdit*>("edtMSN")->setText(QString::fromUtf8(msn));
        form.findChild<QLineEdit*>("edtFetion")->setText(QString::fromUtf8(fetion));
    }

    std::vector<Sent> sent;
    std::vector<std::string> opened;
    std::vector<Notice> notices;
    int reportedCount = 0;
    // Read on each send, not when the context is made.
    bool sendSucceeds = true;
};

TEST_F(ReportFormTest, ShowsTheFormsTexts) {
    TDrvReportForm form(MakeContext());
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("提交驱动安装失败报告"));
    const QString heading = form.findChild<QLabel*>("lblHeading")->text();
    EXPECT_TRUE(heading.contains(QString::fromUtf8("<b>即将向工作人员提交</b>"))) << heading.toStdString();
    EXPECT_TRUE(heading.contains(QString::fromUtf8("color:#FF0000\">Realtek RTL8822BE 无线网卡</span>")));
    EXPECT_TRUE(heading.contains(
        QString::fromUtf8("安装失败的具体报告，如果您愿意，请填写您的联系方式，工作人员可能会联系您解决问题。")));
    struct Labelled {
        const char* name;
        const char* text;
    };
    // ASSERT_NE ends the test at the first missing label and puts its object name in the message.
    for (const auto& label : {Labelled{"lblQQ", "QQ号码："}, Labelled{"lblMSN", "MSN号码："},
                              Labelled{"lblFetion", "飞信号码："}, Labelled{"lblTitle", "提交驱动安装失败报告"}}) {
        auto* widget = form.findChild<QLabel*>(label.name);
        ASSERT_NE(widget, nullptr) << label.name;
        EXPECT_EQ(widget->text(), QString::fromUtf8(label.text));
    }
    EXPECT_EQ(form.findChild<QPushButton*>("btnCancel")->text(), QString::fromUtf8("关闭"));
    auto* forum = form.findChild<QLabel*>("lblForum");
    EXPECT_TRUE(forum->text().contains(QString::fromUtf8("访问Tessel论坛")));
    // The link is activated with "#", yet the forum URL from the context is what gets opened, so
    // the form does not follow the link's own target.
    emit forum->linkActivated("#");
    EXPECT_EQ(opened, std::vector<std::string>{"http://bbs.tessel.test/forum"});
    test::SaveScreenshotIfAsked(form, "drv-report-form.png");
}

TEST_F(ReportFormTest, WithoutAContactNothingIsSent) {
    TDrvReportForm form(MakeContext());
    form.show();
    // Spaces, a tab and an empty string: after trimming, none of them counts as a contact, so the
    // click stops before send.
    Fill(form, "  ", "\t", "");
    form.findChild<QPushButton*>("btnSubmit")->click();
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "没有输入联系方式");
    EXPECT_EQ(notices[0].text, "请至少输入一项联系方式。");
    EXPECT_EQ(reportedCount, 0);
    // The form stays open so the user can fill in a contact.
    EXPECT_TRUE(form.isVisible());
}

TEST_F(ReportFormTest, SendsTheReportAndMarksTheRow) {
    TDrvReportForm form(MakeContext());
    form.show();
    // Traced: " 10001 " is trimmed to 10001, the empty MSN keeps its slot, and the inner space of
    // "139 0000" becomes '+'. With the statistics text first, the content is
    // "pid=7&ver=2.1|10001||139+0000".
    Fill(form, " 10001 ", "", "139 0000");
    form.findChild<QPushButton*>("btnSubmit")->click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].hid, "PCI%5CVEN%5F10EC%26DEV%5FB822");
    EXPECT_EQ(sent[0].content, "pid=7&ver=2.1|10001||139+0000");
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(reportedCount, 1);
    // A successful send accepts the dialog, which also hides it.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ReportFormTest, AFailedSendIsSaidAndTheFormStays) {
    sendSucceeds = false;
    TDrvReportForm form(MakeContext());
    form.show();
    // One filled field is enough to pass the contact check.
    Fill(form, "", "me@example.com", "");
    form.findChild<QPushButton*>("btnSubmit")->click();
    EXPECT_EQ(sent.size(), 1u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "提交失败");
    EXPECT_EQ(reportedCount, 0);
    EXPECT_TRUE(form.isVisible());
    // The failed send neither accepts the dialog nor marks the row, so the user can retry from the
    // same form.
    EXPECT_NE(form.result(), QDialog::Accepted);

    // A second try that gets through closes the form.
    sendSucceeds = true;
    form.findChild<QPushButton*>("btnSubmit")->click();
    EXPECT_EQ(sent.size(), 2u);
    // The retry sends again rather than reusing the first attempt, and reported fires only once in
    // all.
    EXPECT_EQ(reportedCount, 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ReportFormTest, CloseSendsNothing) {
    TDrvReportForm form(MakeContext());
    form.show();
    Fill(form, "10001", "", "");
    // Close rejects the dialog without sending, even with a contact filled in.
    form.findChild<QPushButton*>("btnCancel")->click();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(reportedCount, 0);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ReportFormTest, TheDeviceTitleIsCutToTwoHundredPixels) {
    struct Case {
        const char* title;
        bool cut;
    };
    // A short CJK title that fits, then a long Latin title and a long CJK title that do not, so
    // the cut is checked for both scripts.
    const Case cases[] = {
        {"声卡", false},
        {"Intel(R) Dual Band Wireless-AC 8265 with Bluetooth and a very long marketing name", true},
        {"英特尔双频无线网卡八二六五型号带蓝牙功能的超长设备名称", true},
    };
    for (const auto& c : cases) {
        TDrvReportForm form(MakeContext(c.title));
        auto* heading = form.findChild<QLabel*>("lblHeading");
        // The width is measured with the heading label's own font, so the cut depends on the font
        // the platform resolves; that is why the test checks bounds rather than a fixed string.
        const QFontMetrics metrics(heading->font());
        const QString shown = QString::fromStdString(form.ShownTitle());
        // The 200-pixel limit counts the "..." too, because shown already ends with it.
        EXPECT_LE(metrics.horizontalAdvance(shown), 200) << c.title;
        if (c.cut) {
            EXPECT_TRUE(shown.endsWith("...")) << c.title;
            // chopped(3) drops the "...", which must leave a prefix of the title.
            EXPECT_TRUE(QString::fromUtf8(c.title).startsWith(shown.chopped(3))) << c.title;
            // As much of the title as fits: one more character would be too wide.
            const QString longer = QString::fromUtf8(c.title).left(shown.size() - 3 + 1) + "...";
            EXPECT_GT(metrics.horizontalAdvance(longer), 200) << c.title;
        } else {
            // A title that fits comes back unchanged, character for character.
            EXPECT_EQ(form.ShownTitle(), c.title);
        }
    }
}

TEST_F(ReportFormTest, TheTitleIsShownAsTextNeverAsMarkup) {
    TDrvReportForm form(MakeContext("<img src=x>设备"));
    const QString heading = form.findChild<QLabel*>("lblHeading")->text();
    // The heading is rich text, so the title's angle brackets must arrive as entities; a raw tag
    // here would be rendered rather than shown.
    EXPECT_TRUE(heading.contains("&lt;img src=x&gt;")) << heading.toStdString();
    EXPECT_FALSE(heading.contains("<img"));
}

}  // namespace
}  // namespace tessel::drivers
