/*
 * Checks two suite dialogs. The confirmation dialog is built in its offer form and its installing
 * form, and its heading, buttons and dialog result are tested. In the tools dialog, most buttons
 * pass a function name to one callback, while the software manager button calls a separate
 * callback.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QLabel>
#include <QPushButton>

#include "app/SecuritySuite.h"
#include "app/gui/TFrmAdvTools.h"
#include "app/gui/TFrmConfirmOrvex.h"
#include "support/QtTestApplication.h"

namespace tessel {
namespace {

class SuiteDialogs : public test::QtApplicationSuite {};

TEST_F(SuiteDialogs, ConfirmationTextsOfBothCases) {
    TFrmConfirmOrvex offer(false);
    // The dialog must be shown for isVisible to reflect the OK button's own visibility.
    offer.show();
    EXPECT_EQ(offer.Heading()->text(), QString::fromUtf8("本功能依赖Orvex安全卫士，是否立刻进行安装？"));
    EXPECT_TRUE(offer.OkButton()->isVisible());
    EXPECT_EQ(offer.OkButton()->text(), QString::fromUtf8("我知道了，立刻进行安装"));
    EXPECT_EQ(offer.CancelButton()->text(), QString::fromUtf8("取消"));
    // A screenshot is saved only when TESSEL_SCREENSHOT_DIR is set.
    if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
        offer.grab().save(QString::fromUtf8(folder) + "/confirm-orvex.png");
    }
    offer.OkButton()->click();
    EXPECT_EQ(offer.result(), QDialog::Accepted);

    // The true form hides the OK button, and its cancel button carries the confirm text and
    // rejects the dialog.
    TFrmConfirmOrvex installing(true);
    installing.show();
    EXPECT_EQ(installing.Heading()->text(), QString::fromUtf8("正在下载安装Orvex安全卫士，请耐心等待..."));
    EXPECT_FALSE(installing.OkButton()->isVisible());
    EXPECT_EQ(installing.CancelButton()->text(), QString::fromUtf8("确定"));
    installing.CancelButton()->click();
    EXPECT_EQ(installing.result(), QDialog::Rejected);
}

TEST_F(SuiteDialogs, EachToolButtonAsksForItsFunction) {
    std::vector<std::string> functions;
    int managers = 0;
    TFrmAdvTools tools([&functions](const std::string& name) { functions.push_back(name); },
                       [&managers] { ++managers; });
    // The first six captions map to suite function names in this order. The seventh goes to the
    // manager callback instead, so it is counted once.
    for (const char* caption : {"清理痕迹", "清理垃圾", "漏洞修复", "开机加速", "游戏优化器", "电脑助手", "软件管家"}) {
        QPushButton* button = tools.Button(QString::fromUtf8(caption));
        ASSERT_NE(button, nullptr) << caption;
        button->click();
    }
    EXPECT_EQ(functions, (std::vector<std::string>{kSuiteCleanTraces, kSuiteCleanJunk, kSuiteRepairHoles,
                                                   kSuiteStartupBoost, kSuiteGameBooster, kSuiteAssistant}));
    EXPECT_EQ(managers, 1);
}

}  // namespace
}  // namespace tessel
