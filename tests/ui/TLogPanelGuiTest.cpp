/*
 * Checks that TLogPanel puts every line under one bold, expanded root, and that a click calls the
 * open callback only for a line with a web link.
 */
#include <gtest/gtest.h>

#include "support/QtTestApplication.h"
#include "ui/TLogPanel.h"

namespace tessel {
namespace {

class LogPanel : public test::QtApplicationSuite {};

// Each line is a label, a text and a link. With the second constructor argument true, an item
// reads label, full-width colon, text, and on the second line the text is also the tooltip.
TEST_F(LogPanel, LinesUnderTheRootAndOnlyWebLinksOpen) {
    std::vector<std::string> opened;
    TLogPanel panel([&opened](const std::string& url) { opened.push_back(url); }, true);
    panel.ShowLines({{"散热", "清理灰尘", "https://tessel.example/help"},
                     {"硬盘温度", "不超过 55 ℃", ""},
                     {"本地", "文件", "file:///etc/passwd"}});
    ASSERT_EQ(panel.topLevelItemCount(), 1);
    QTreeWidgetItem* root = panel.topLevelItem(0);
    EXPECT_EQ(root->text(0), QString::fromUtf8("官方日志"));
    EXPECT_TRUE(root->font(0).bold());
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->text(0), QString::fromUtf8("散热：清理灰尘"));
    EXPECT_EQ(root->child(1)->toolTip(0), QString::fromUtf8("不超过 55 ℃"));
    // The signals are emitted directly in place of clicks. The empty link, the file link and the
    // root must not call back.
    for (int i = 0; i < root->childCount(); ++i) emit panel.itemClicked(root->child(i), 0);
    emit panel.itemClicked(root, 0);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://tessel.example/help"}));

    // New lines replace the old; a narrow panel shows the labels only.
    TLogPanel narrow([](const std::string&) {}, false);
    narrow.ShowLines({{"功耗估算说明", "估算值按典型负载计算", ""}});
    narrow.ShowLines({{"硬盘健康", "请备份", ""}});
    ASSERT_EQ(narrow.topLevelItemCount(), 1);
    ASSERT_EQ(narrow.topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(narrow.topLevelItem(0)->child(0)->text(0), QString::fromUtf8("硬盘健康"));
    EXPECT_EQ(narrow.topLevelItem(0)->child(0)->toolTip(0), QString::fromUtf8("请备份"));
}

}  // namespace
}  // namespace tessel
