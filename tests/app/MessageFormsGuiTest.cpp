/*
 * Exercises the program's message windows under Qt, checking TMessageForm's caption, icon, text,
 * title line, layout and buttons for each row of FormCases. The MessageForms fixture can drive a
 * blocking exec() with two single-shot timers. m_opener runs the action given to WhenModalOpens
 * once the dialog's own event loop is running, and m_guard fails the test and rejects any dialog
 * still open after 20 s. Further tests cover the driver-message icon choice, the forum link's
 * handler, ShowMessageBox with its fonts, modal flag and popup hider, and the notice functions
 * that return at once and delete their box when it is closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

#include "app/gui/DefaultFont.h"
#include "app/gui/MessageBoxes.h"
#include "app/gui/TMessageForm.h"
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
            // Only a QDialog can be rejected here; any other active modal widget is left as it is.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
        });
        m_guard->start(20000);

        // A zero-delay start fires at the first pass of whichever event loop runs next, which for
        // a blocking Show call is the dialog's exec() loop, so activeModalWidget() is that dialog.
        m_opener = std::make_unique<QTimer>();
        m_opener->setSingleShot(true);
        QObject::connect(m_opener.get(), &QTimer::timeout, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            // The ASSERT returns only from this lambda: the failure is recorded, the action is
            // skipped and the guard later closes the dialog.
            ASSERT_NE(dialog, nullptr);
            if (m_onOpen) m_onOpen(*dialog);
        });
    }
    void TearDown() override {
        // Dropping both timers stops a pending shot from firing into the next test.
        m_opener.reset();
        m_guard.reset();
    }

    // Runs `action` on the open modal dialog once the event loop of exec() is running.
    void WhenModalOpens(std::function<void(QWidget&)> action) {
        // Each call replaces the previous action, and it must come before the blocking call
        // because it arms the timer that will run it.
        m_onOpen = std::move(action);
        m_opener->start(0);
    }

    static void Click(QWidget& dialog, const char* button) {
        // findChild searches all descendants by object name.
        auto* found = dialog.findChild<QPushButton*>(button);
        ASSERT_NE(found, nullptr) << button;
        found->click();
    }

    static QString Label(QWidget& dialog, const char* label) {
        auto* found = dialog.findChild<QLabel*>(label);
        // A missing label yields a readable placeholder instead of a null dereference, so the
        // comparison simply fails.
        return found ? found->text() : QString("<missing>");
    }

    std::unique_ptr<QTimer> m_guard;
    std::unique_ptr<QTimer> m_opener;
    std::function<void(QWidget&)> m_onOpen;
};

// One row per kind of message window the program shows, and one mixing the options freely: what
// the window says, where its parts sit, and how its buttons answer.
struct FormCase {
    const char* name;
    MessageFormOptions options;
    const char* caption;
    const char* icon;
    // The size requested, compared against the options only (see the note in the test).
    int iconSize;
    const char* title;  // nullptr: no title line at all
    // A title label can exist yet be hidden, so presence and visibility are checked separately.
    bool titleShown;
    const char* text;  // as the label shows it
    // Left to right: object name and text of every button.
    std::vector<std::pair<QString, QString>> buttons;
    const char* press;  // nullptr: the window is closed instead
    // QDialog::Accepted or QDialog::Rejected, read after pressing `press` or closing.
    int result;
};

std::vector<FormCase> FormCases() {
    const auto U = [](const char* text) { return QString::fromUtf8(text); };
    // Every option is set by hand here rather than through a factory, mixing the forum link, a
    // cancel button and a custom OK text.
    MessageFormOptions mixed;
    mixed.caption = "标题栏";
    mixed.icon = "drv_icon_warn";
    mixed.iconSize = 32;
    mixed.titleRow = MessageFormOptions::TitleRow::Shown;
    mixed.title = "标题";
    mixed.text = "正文";
    mixed.okText = "好";
    mixed.cancelButton = true;
    mixed.forumLink = true;

    std::vector<FormCase> cases;
    // The lone \r in the input is shown as \n, and the \r\n in the third row as a single \n.
    cases.push_back({"notice",
                     MessageFormOptions::Message("完成！截屏图片已经保存。\r点击确定：立即查看图片。", true),
                     "Tessel- 提示",
                     "ICON_EXCLAMATION_60",
                     60,
                     nullptr,
                     false,
                     "完成！截屏图片已经保存。\n点击确定：立即查看图片。",
                     {{"btnOK", U("确定")}},
                     "btnOK",
                     QDialog::Accepted});
    cases.push_back({"question answered 取消",
                     MessageFormOptions::Message("确定要退出吗？", false),
                     "Tessel- 提示",
                     "ICON_QUESTION_60",
                     60,
                     nullptr,
                     false,
                     "确定要退出吗？",
                     {{"btnOK", U("确定")}, {"btnCancel", U("取消")}},
                     "btnCancel",
                     QDialog::Rejected});
    cases.push_back({"question answered 确定",
                     MessageFormOptions::Message("第一行\r\n第二行", false),
                     "Tessel- 提示",
                     "ICON_QUESTION_60",
                     60,
                     nullptr,
                     false,
                     "第一行\n第二行",
                     {{"btnOK", U("确定")}, {"btnCancel", U("取消")}},
                     "btnOK",
                     QDialog::Accepted});
    cases.push_back({"question closed",
                     MessageFormOptions::Message("确定要退出吗？", false),
                     "Tessel- 提示",
                     "ICON_QUESTION_60",
                     60,
                     nullptr,
                     false,
                     "确定要退出吗？",
                     {{"btnOK", U("确定")}, {"btnCancel", U("取消")}},
                     nullptr,
                     QDialog::Rejected});
    // Kind 2 picks the error icon; a driver message puts the forum link first and uses its own OK
    // text.
    cases.push_back({"driver message",
                     MessageFormOptions::DriverMessage("驱动安装失败", "请重新下载驱动。", 2, {}),
                     "Tessel tessel.example",
                     "drv_icon_error",
                     48,
                     "驱动安装失败",
                     true,
                     "请重新下载驱动。",
                     {{"lnkForum", U("访问论坛")}, {"btnOK", U("我知道了")}},
                     "btnOK",
                     QDialog::Accepted});
    // A driver message keeps its title line even when the title is empty.
    cases.push_back({"driver message without title",
                     MessageFormOptions::DriverMessage("", "内容", 0, {}),
                     "Tessel tessel.example",
                     "drv_icon_infomation",
                     48,
                     "",
                     true,
                     "内容",
                     {{"lnkForum", U("访问论坛")}, {"btnOK", U("我知道了")}},
                     nullptr,
                     QDialog::Rejected});
    cases.push_back({"titled notice",
                     MessageFormOptions::Notice("提示", "备份完成。"),
                     "Tessel tessel.example - 提示",
                     "ICON_EXCLAMATION_60",
                     60,
                     "提示",
                     true,
                     "备份完成。",
                     {{"btnOK", U("确定")}},
                     "btnOK",
                     QDialog::Accepted});
    // An empty Notice title still creates the title label but hides it, unlike the driver message
    // above.
    cases.push_back({"titled notice without title",
                     MessageFormOptions::Notice("", "备份完成。"),
                     "Tessel tessel.example - 提示",
                     "ICON_EXCLAMATION_60",
                     60,
                     "",
                     false,
                     "备份完成。",
                     {{"btnOK", U("确定")}},
                     "btnOK",
                     QDialog::Accepted});
    cases.push_back({"options mixed freely",
                     mixed,
                     "标题栏",
                     "drv_icon_warn",
                     32,
                     "标题",
                     true,
                     "正文",
                     {{"lnkForum", U("访问论坛")}, {"btnOK", U("好")}, {"btnCancel", U("取消")}},
                     "btnCancel",
                     QDialog::Rejected});
    return cases;
}

TEST_F(MessageForms, EachKindOfWindowShowsItsPartsAndAnswers) {
    // Iterated by non-const reference because each row's options are moved into the form.
    for (FormCase& c : FormCases()) {
        SCOPED_TRACE(c.name);
        // The style's stand-in icons are no larger than 32 pixels, so the size asked for is seen
        // in the options only.
        EXPECT_EQ(c.options.iconSize, c.iconSize);
        TMessageForm form(std::move(c.options));
        EXPECT_TRUE(form.isModal());
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(form.IconResource(), QString::fromUtf8(c.icon));
        auto* picture = form.findChild<QLabel*>("imgIcon");
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->pixmap().isNull());
        EXPECT_EQ(Label(form, "lblText"), QString::fromUtf8(c.text));
        auto* text = form.findChild<QLabel*>("lblText");
        EXPECT_TRUE(text->wordWrap());
        // Plain text keeps the message from being read as rich text.
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        auto* title = form.findChild<QLabel*>("lblTitle");
        if (c.title == nullptr) {
            EXPECT_EQ(title, nullptr);
        } else {
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
            EXPECT_TRUE(title->font().bold());
            EXPECT_EQ(title->isHidden(), !c.titleShown);
        }

        // Geometries only become meaningful after the form is shown and laid out.
        form.show();
        // The icon is left of the text, a shown title above it, the buttons below both.
        EXPECT_LT(picture->geometry().right(), text->geometry().left());
        if (title && c.titleShown) {
            EXPECT_LT(title->geometry().bottom(), text->geometry().top());
        }
        auto buttons = form.findChildren<QPushButton*>();
        // Sorting by x makes `shown` list the buttons left to right, the order used in c.buttons.
        std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        std::vector<std::pair<QString, QString>> shown;
        for (auto* button : buttons) {
            shown.emplace_back(button->objectName(), button->text());
            EXPECT_GT(button->y(), text->geometry().top()) << button->objectName().toStdString();
            // Only OK is the default button, and only the forum link is drawn flat.
            EXPECT_EQ(button->isDefault(), button->objectName() == "btnOK") << button->objectName().toStdString();
            EXPECT_EQ(button->isFlat(), button->objectName() == "lnkForum") << button->objectName().toStdString();
        }
        EXPECT_EQ(shown, c.buttons);
        // The buttons keep to the right edge; only the forum link stays at the left one.
        const QMargins margins = form.layout()->contentsMargins();
        ASSERT_FALSE(buttons.isEmpty());
        // The minus 1 follows from QRect::right() being left + width - 1.
        EXPECT_EQ(buttons.back()->geometry().right(), form.width() - margins.right() - 1);
        // The first button sits on the left margin exactly when it is the forum link; every other
        // button is pushed right.
        EXPECT_EQ(buttons.front()->x() == margins.left(), buttons.front()->objectName() == "lnkForum");
        if (auto* forum = form.findChild<QPushButton*>("lnkForum")) {
            EXPECT_EQ(forum->cursor().shape(), Qt::PointingHandCursor);
            // Without a handler the link does nothing, and never closes the window.
            forum->click();
            EXPECT_TRUE(form.isVisible());
        }

        // Closing the window gives Rejected, the same answer as Cancel.
        if (c.press) {
            Click(form, c.press);
        } else {
            form.close();
        }
        EXPECT_EQ(form.result(), c.result);
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(MessageForms, DriverMessageIconFollowsTheKind) {
    struct Case {
        int kind;
        const char* icon;
    };
    // Kinds other than 1 and 2, such as 0 and 7, fall back to the information icon.
    const Case cases[] = {
        {1, "drv_icon_warn"}, {2, "drv_icon_error"}, {0, "drv_icon_infomation"}, {7, "drv_icon_infomation"}};
    for (const auto& c : cases) {
        EXPECT_EQ(DriverMessageIcon(c.kind), c.icon) << c.kind;
        // The free helper and the form built from the options must pick the same icon.
        EXPECT_EQ(TMessageForm(MessageFormOptions::DriverMessage("t", "x", c.kind, {})).IconResource(), c.icon)
            << c.kind;
    }
}

TEST_F(MessageForms, ForumLinkRunsItsHandlerAndLeavesTheMessageOpen) {
    int forumOpened = 0;
    TMessageForm form(MessageFormOptions::DriverMessage("驱动安装失败", "请重新下载驱动。", 2, [&] { ++forumOpened; }));
    form.show();
    Click(form, "lnkForum");
    EXPECT_EQ(forumOpened, 1);
    EXPECT_TRUE(form.isVisible());
    Click(form, "lnkForum");
    EXPECT_EQ(forumOpened, 2);
    Click(form, "btnOK");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    // Pressing OK closes the window without running the forum handler again.
    EXPECT_EQ(forumOpened, 2);
}

TEST_F(MessageForms, ShowMessageBoxAnswersAndHoldsTheModalFlag) {
    GlobalState state;
    // smoothFont selects the dialog's font family; the two calls below cover both settings.
    state.smoothFont = true;
    int hides = 0;
    state.SetPopupHider([&] { ++hides; });
    bool flagWhileOpen = false;
    // Runs inside the dialog's exec(): records the modal flag while the box is open, checks the
    // font and pixel size, then answers with OK.
    WhenModalOpens([&](QWidget& dialog) {
        flagWhileOpen = state.modalDialog;
        EXPECT_EQ(dialog.font().family(), QString::fromUtf8("微软雅黑"));
        EXPECT_EQ(dialog.font().pixelSize(), 12);
        Click(dialog, "btnOK");
    });
    // The second argument true gives the OK-only notice; OK answers true.
    EXPECT_TRUE(ShowMessageBox(state, "说明：无法检测当前电脑的操作系统，Tessel不能正常运行。", true));
    EXPECT_TRUE(flagWhileOpen);
    EXPECT_FALSE(state.modalDialog);
    // The popup hider ran once for this one box.
    EXPECT_EQ(hides, 1);

    state.smoothFont = false;
    WhenModalOpens([&](QWidget& dialog) {
        EXPECT_EQ(dialog.font().family(), QString::fromUtf8("宋体"));
        Click(dialog, "btnCancel");
    });
    // False gives the OK/Cancel question, and Cancel answers false while the flag is still
    // released afterwards.
    EXPECT_FALSE(ShowMessageBox(state, "确定要退出吗？", false));
    EXPECT_FALSE(state.modalDialog);
}

// The notices do not wait: they return at once with the box open over its owner, hold the modal
// flag while it is open and let go of it (and themselves) when it is closed.
TEST_F(MessageForms, NoticesOpenWithoutWaitingAndHoldTheModalFlag) {
    GlobalState state;
    QWidget owner;
    // The owner is shown so the boxes can open over it as its children, where findChild finds
    // them.
    owner.show();
    int informationClosed = 0;
    struct Case {
        const char* name;
        std::function<void()> show;
        const char* title;
        const char* label;
        const char* text;
    };
    // Each row names the label whose text identifies the box; for the driver message that is the
    // title line.
    const Case cases[] = {
        {"information",
         [&] { ShowInformation(state, "截图保存失败，无法分享。", &owner, [&] { ++informationClosed; }); },
         "Tessel- 提示", "lblText", "截图保存失败，无法分享。"},
        {"notice", [&] { ShowNoticeBox(state, &owner, "提示", "备份完成。"); }, "Tessel tessel.example - 提示",
         "lblText", "备份完成。"},
        {"driver message", [&] { ShowDriverMessage(state, &owner, "标题", "内容", 1); }, "Tessel tessel.example",
         "lblTitle", "标题"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call returns before the box is answered, so the next line sees the flag while the
        // box is still open.
        c.show();
        EXPECT_TRUE(state.modalDialog) << "held while the box is open";
        auto* box = owner.findChild<TMessageForm*>();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(PumpUntil([box] { return box->isVisible(); }));
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(Label(*box, c.label), QString::fromUtf8(c.text));
        Click(*box, "btnOK");
        ASSERT_TRUE(PumpUntil([&owner] {
            // Flushes pending deferred deletions so the closed box's self-deletion takes effect
            // while polling.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return owner.findChild<TMessageForm*>() == nullptr;
        })) << "the closed box deletes itself";
        EXPECT_FALSE(state.modalDialog);
    }
    // Only the information row has a close callback, and it ran once.
    EXPECT_EQ(informationClosed, 1) << "what waits for the information runs once it is closed";
}

}  // namespace
}  // namespace tessel
