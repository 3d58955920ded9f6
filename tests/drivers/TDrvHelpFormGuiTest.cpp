// The advice for a failed driver installation: shown read-only with its scroll bar rule, saved to
// the desktop under the device's solution file name, and a write that fails said in words.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "drivers/gui/TDrvHelpForm.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

const std::string kAdvice =
    "1. 请先卸载设备管理器中带黄色感叹号的设备。\n"
    "2. 重新启动电脑后再次运行安装。\n"
    "3. 如果仍然失败，请从设备厂商的网站下载驱动。";

// One call of the context's notify callback.
struct Notice {
    std::string title;
    std::string text;
};

// Each test gets its own temporary HOME and XDG_CONFIG_HOME. home is declared before the two
// ScopedEnv members because they read its path while being built, and members are built in
// declaration order.
class HelpFormTest : public test::QtApplicationSuite {
protected:
    // openUrl and notify only record what they are given, so no browser or message box appears.
    TDrvHelpForm::Context MakeContext(std::string advice = kAdvice) {
        TDrvHelpForm::Context context;
        context.deviceTitle = "Realtek RTL8822BE 无线网卡";
        context.advice = std::move(advice);
        context.openUrl = [this](const std::string& url) { opened.push_back(url); };
        context.forumUrl = "http://bbs.tessel.test/forum";
        context.productName = "Tessel";
        context.notify = [this](const std::string& title, const std::string& text) {
            notices.push_back({title, text});
        };
        return context;
    }

    // The desktop of the test's own user: the folder the save dialog must start in.
    std::filesystem::path UseDesktop() {
        // The user-dirs file places the desktop at $HOME/桌面, and the save dialog is expected to
        // open there.
        auto desktop = home / "桌面";
        std::filesystem::create_directories(desktop);
        std::filesystem::create_directories(home / ".config");
        test::WriteFile(home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
        return desktop;
    }

    // Numbered lines are joined by "\n" with no trailing break, so the form should count exactly
    // count lines.
    static std::string Lines(int count) {
        std::string text;
        for (int i = 1; i <= count; ++i) text += (i > 1 ? "\n" : "") + std::to_string(i) + ". 步骤";
        return text;
    }

    test::TempDir home;
    test::ScopedEnv homeEnv{"HOME", home.Path().string()};
    test::ScopedEnv configEnv{"XDG_CONFIG_HOME", (home.Path() / ".config").string()};
    std::vector<std::string> opened;
    std::vector<Notice> notices;
};

TEST_F(HelpFormTest, ShowsTheAdviceReadOnly) {
    TDrvHelpForm form(MakeContext());
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("驱动安装失败解决方案"));
    const QString heading = form.findChild<QLabel*>("lblHeading")->text();
    EXPECT_TRUE(heading.contains(QString::fromUtf8("<b>我们已为您找到</b>"))) << heading.toStdString();
    EXPECT_TRUE(heading.contains(QString::fromUtf8("color:#FF0000\">Realtek RTL8822BE 无线网卡</span>")));
    EXPECT_TRUE(heading.contains(QString::fromUtf8("设备安装失败的解决办法：")));
    auto* advice = form.findChild<QPlainTextEdit*>("memAdvice");
    EXPECT_TRUE(advice->isReadOnly());
    EXPECT_EQ(advice->toPlainText().toStdString(), kAdvice);
    EXPECT_EQ(form.findChild<QPushButton*>("btnSave")->text(), QString::fromUtf8("保存到桌面"));
    EXPECT_EQ(form.findChild<QPushButton*>("btnCancel")->text(), QString::fromUtf8("关闭"));
    auto* forum = form.findChild<QLabel*>("lblForum");
    EXPECT_TRUE(forum->text().contains(QString::fromUtf8("访问Tessel论坛")));
    // The link's own target is ignored: the form opens forumUrl through openUrl.
    emit forum->linkActivated("#");
    EXPECT_EQ(opened, std::vector<std::string>{"http://bbs.tessel.test/forum"});
    test::SaveScreenshotIfAsked(form, "drv-help-form.png");
}

// In the default font ten lines turn the scroll bar on; in 宋体 it takes fourteen. The policy is
// either always on or always off, never set to show only as needed.
TEST_F(HelpFormTest, ScrollBarFromTenLinesOrFourteenInSimSun) {
    struct Case {
        int lines;
        bool simSun;
        bool scroll;
    };
    const Case cases[] = {
        {3, false, false}, {9, false, false}, {10, false, true}, {20, false, true},
        {10, true, false}, {13, true, false}, {14, true, true},
    };
    for (const auto& c : cases) {
        TDrvHelpForm form(MakeContext(Lines(c.lines)));
        if (c.simSun) form.setFont(QFont(QString::fromUtf8("宋体")));
        EXPECT_EQ(form.AdviceLineCount(), c.lines);
        const auto policy = form.findChild<QPlainTextEdit*>("memAdvice")->verticalScrollBarPolicy();
        EXPECT_EQ(policy == Qt::ScrollBarAlwaysOn, c.scroll) << c.lines << (c.simSun ? " 宋体" : "");
        EXPECT_EQ(policy == Qt::ScrollBarAlwaysOff, !c.scroll) << c.lines;
    }
}

// AdviceLineCount counts the lines a paragraph wraps onto in the box, not its line breaks, so this
// single paragraph reaches the ten-line limit.
TEST_F(HelpFormTest, LongLinesCountAsTheLinesTheyWrapOnto) {
    // One paragraph, no line break, long enough to wrap onto many lines of the box.
    std::string paragraph;
    for (int i = 0; i < 40; ++i) paragraph += "请检查设备是否正确连接";
    auto context = MakeContext(paragraph);
    context.deviceTitle = "Intel(R) Dual Band Wireless-AC 8265 with Bluetooth and a long name";
    TDrvHelpForm form(std::move(context));
    form.show();
    test::SaveScreenshotIfAsked(form, "drv-help-form-long.png");
    EXPECT_GE(form.AdviceLineCount(), 10);
    EXPECT_EQ(form.findChild<QPlainTextEdit*>("memAdvice")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// Save opens a QFileDialog as a child of the form with one file preselected: the device title plus
// "的解决方案.txt", in the desktop folder.
TEST_F(HelpFormTest, SavesTheAdviceOnTheDesktopAndCloses) {
    const auto desktop = UseDesktop();
    TDrvHelpForm form(MakeContext());
    form.show();
    form.findChild<QPushButton*>("btnSave")->click();
    auto* dialog = form.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    const std::filesystem::path proposed = dialog->selectedFiles().front().toStdString();
    EXPECT_EQ(proposed.filename().string(), "Realtek RTL8822BE 无线网卡的解决方案.txt");
    EXPECT_TRUE(std::filesystem::equivalent(proposed.parent_path(), desktop)) << proposed;

    // As the dialog's own "保存" button does.
    static_cast<QDialog*>(dialog)->accept();
    // Accepting writes the advice unchanged, shows no notice and closes the form as accepted.
    EXPECT_EQ(test::ReadFile(desktop / "Realtek RTL8822BE 无线网卡的解决方案.txt"), kAdvice);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(HelpFormTest, AFileThatCannotBeWrittenIsSaidAndTheFormStays) {
    UseDesktop();
    TDrvHelpForm form(MakeContext());
    form.show();
    // SaveToDesktop returns the dialog, so the test can select a file itself.
    QFileDialog* dialog = form.SaveToDesktop();
    ASSERT_NE(dialog, nullptr);
    const auto target = home / "没有的文件夹" / "方案.txt";
    // The folder does not exist, so the write fails.
    emit dialog->fileSelected(QString::fromStdString(target.string()));
    EXPECT_FALSE(std::filesystem::exists(target));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "保存失败");
    // The failure is reported through notify with the full path, and the form stays open.
    EXPECT_EQ(notices[0].text, "无法保存文件：" + target.string());
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
}

// Closing rejects the form and leaves the desktop empty.
TEST_F(HelpFormTest, CloseWritesNothing) {
    const auto desktop = UseDesktop();
    TDrvHelpForm form(MakeContext());
    form.show();
    form.findChild<QPushButton*>("btnCancel")->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(std::filesystem::is_empty(desktop));
}

}  // namespace
}  // namespace tessel::drivers
