#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/gui/DefaultFont.h"
#include "app/gui/MessageBoxes.h"
#include "app/gui/TMessageForm.h"
#include "app/gui/TMessageForm2.h"
#include "app/gui/TMessageForm3.h"
#include "core/GlobalState.h"
#include "support/QtTestApplication.h"
#include "ui/Fonts.h"

namespace tessel {
namespace {

class MessageForms : public test::QtApplicationSuite {
protected:
    // A dialog nobody clicks would block exec() for ever: after a generous bound it is rejected, and
    // the test then fails on its result instead of hanging.
    void SetUp() override {
        m_guard = std::make_unique<QTimer>();
        m_guard->setSingleShot(true);
        QObject::connect(m_guard.get(), &QTimer::timeout, [] {
            ADD_FAILURE() << "a dialog was left open";
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
        });
        m_guard->start(20000);

        m_opener = std::make_unique<QTimer>();
        m_opener->setSingleShot(true);
        QObject::connect(m_opener.get(), &QTimer::timeout, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            if (m_onOpen) m_onOpen(*dialog);
        });
    }
    void TearDown() override {
        m_opener.reset();
        m_guard.reset();
    }

    // Runs `action` on the open modal dialog once the event loop of exec() is running.
    void WhenModalOpens(std::function<void(QWidget&)> action) {
        m_onOpen = std::move(action);
        m_opener->start(0);
    }

    static void Click(QWidget& dialog, const char* button) {
        auto* found = dialog.findChild<QPushButton*>(button);
        ASSERT_NE(found, nullptr) << button;
        found->click();
    }

    static QString Label(QWidget& dialog, const char* label) {
        auto* found = dialog.findChild<QLabel*>(label);
        return found ? found->text() : QString("<missing>");
    }

    std::unique_ptr<QTimer> m_guard;
    std::unique_ptr<QTimer> m_opener;
    std::function<void(QWidget&)> m_onOpen;
};

TEST_F(MessageForms, TMessageFormNoticeOrQuestion) {
    TMessageForm notice("完成！截屏图片已经保存。\r点击确定：立即查看图片。", true);
    EXPECT_EQ(notice.windowTitle(), QString::fromUtf8("Tessel- 提示"));
    EXPECT_EQ(Label(notice, "lblText"), QString::fromUtf8("完成！截屏图片已经保存。\n点击确定：立即查看图片。"));
    EXPECT_EQ(notice.IconResource(), "ICON_EXCLAMATION_60");
    EXPECT_EQ(notice.findChild<QPushButton*>("btnCancel"), nullptr);
    EXPECT_EQ(notice.findChild<QPushButton*>("btnOK")->text(), QString::fromUtf8("确定"));
    notice.show();
    Click(notice, "btnOK");
    EXPECT_EQ(notice.result(), QDialog::Accepted);

    TMessageForm question("确定要退出吗？", false);
    EXPECT_EQ(question.IconResource(), "ICON_QUESTION_60");
    EXPECT_EQ(question.findChild<QPushButton*>("btnCancel")->text(), QString::fromUtf8("取消"));
    question.show();
    Click(question, "btnCancel");
    EXPECT_EQ(question.result(), QDialog::Rejected);
}

TEST_F(MessageForms, ShowMessageBoxAnswersAndHoldsTheModalFlag) {
    GlobalState state;
    state.smoothFont = true;
    int hides = 0;
    state.SetPopupHider([&] { ++hides; });
    bool flagWhileOpen = false;
    WhenModalOpens([&](QWidget& dialog) {
        flagWhileOpen = state.modalDialog;
        EXPECT_EQ(dialog.font().family(), QString::fromUtf8("微软雅黑"));
        EXPECT_EQ(dialog.font().pixelSize(), 12);
        Click(dialog, "btnOK");
    });
    EXPECT_TRUE(ShowMessageBox(state, "说明：无法检测当前电脑的操作系统，Tessel不能正常运行。", true));
    EXPECT_TRUE(flagWhileOpen);
    EXPECT_FALSE(state.modalDialog);
    EXPECT_EQ(hides, 1);

    state.smoothFont = false;
    WhenModalOpens([&](QWidget& dialog) {
        EXPECT_EQ(dialog.font().family(), QString::fromUtf8("宋体"));
        Click(dialog, "btnCancel");
    });
    EXPECT_FALSE(ShowMessageBox(state, "确定要退出吗？", false));
    EXPECT_FALSE(state.modalDialog);
}

TEST_F(MessageForms, TMessageForm2DriverMessage) {
    struct Case {
        int kind;
        const char* icon;
    };
    const Case cases[] = {
        {1, "drv_icon_warn"}, {2, "drv_icon_error"}, {0, "drv_icon_infomation"}, {7, "drv_icon_infomation"}};
    for (const auto& c : cases) EXPECT_EQ(TMessageForm2("t", "x", c.kind, {}).IconResource(), c.icon) << c.kind;

    int forumOpened = 0;
    TMessageForm2 form("驱动安装失败", "请重新下载驱动。", 2, [&] { ++forumOpened; });
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Tessel tessel.example"));
    EXPECT_EQ(Label(form, "lblTitle"), QString::fromUtf8("驱动安装失败"));
    EXPECT_TRUE(form.findChild<QLabel*>("lblTitle")->font().bold());
    EXPECT_EQ(Label(form, "lblText"), QString::fromUtf8("请重新下载驱动。"));
    EXPECT_EQ(form.findChild<QPushButton*>("lnkForum")->text(), QString::fromUtf8("访问论坛"));
    EXPECT_EQ(form.findChild<QPushButton*>("btnOK")->text(), QString::fromUtf8("我知道了"));
    form.show();
    Click(form, "lnkForum");
    EXPECT_EQ(forumOpened, 1);
    EXPECT_TRUE(form.isVisible());  // the link leaves the message open
    Click(form, "btnOK");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MessageForms, TMessageForm3NoticeAndTheModalWrappers) {
    TMessageForm3 form("提示", "备份完成。", nullptr);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Tessel tessel.example - 提示"));
    EXPECT_EQ(form.IconResource(), "ICON_EXCLAMATION_60");
    EXPECT_EQ(Label(form, "lblText"), QString::fromUtf8("备份完成。"));
    EXPECT_EQ(form.findChildren<QPushButton*>().size(), 1);
    form.show();
    Click(form, "btnOK");
    EXPECT_EQ(form.result(), QDialog::Accepted);

    GlobalState state;
    bool flagWhileOpen = false;
    WhenModalOpens([&](QWidget& dialog) {
        flagWhileOpen = state.modalDialog;
        EXPECT_EQ(Label(dialog, "lblText"), QString::fromUtf8("备份完成。"));
        Click(dialog, "btnOK");
    });
    ShowNoticeBox(state, nullptr, "提示", "备份完成。");
    EXPECT_TRUE(flagWhileOpen);
    EXPECT_FALSE(state.modalDialog);

    WhenModalOpens([&](QWidget& dialog) {
        flagWhileOpen = state.modalDialog;
        Click(dialog, "btnOK");
    });
    flagWhileOpen = false;
    ShowDriverMessage(state, nullptr, "标题", "内容", 1);
    EXPECT_TRUE(flagWhileOpen);
    EXPECT_FALSE(state.modalDialog);
}

}  // namespace
}  // namespace tessel
