/*
 * Checks the purchase-list page and the clipboard copy. FillPurchaseList replaces #Name#
 * placeholders, matched in any letter case, with HTML-escaped values from PurchaseFacts, and
 * PurchaseListTemplate supplies the built-in page. CopyText turns category rows into tab- and
 * line-separated text.
 */
#include "hardware/PurchaseList.h"

#include <gtest/gtest.h>

#include "hardware/HardwarePageModel.h"

namespace tessel {
namespace {

using namespace std::chrono;

// A full set of facts, built fresh for each case; the optical drive is empty, so #CDRom# becomes
// nothing.
PurchaseFacts Facts() {
    PurchaseFacts facts;
    facts.processor = "AMD Ryzen 7 5800X 8-Core Processor";
    facts.board = "ASUSTeK TUF GAMING B550-PLUS (AMD Matisse/Vermeer)";
    facts.graphics = "AMD Navi 23 [Radeon RX 6600]";
    facts.memory = "32 GB";
    facts.monitor = "DEL D0A2 23.8 英寸";
    facts.disk = "WD_BLACK SN850X 1000GB (1 TB)";
    facts.optical = "";
    facts.version = "1.0.0.1";
    facts.date = year_month_day{2026y, December, 4d};
    return facts;
}

TEST(PurchaseList, EveryPlaceholderInAnyCaseIsReplacedAndEveryValueEscaped) {
    struct Case {
        const char* what;
        const char* page;
        std::function<void(PurchaseFacts&)> change;
        const char* filled;
    };
    // The user name becomes the list title, the phone stays empty, and the app name carries the
    // version. A value that holds a placeholder is not filled again, text without a closing # is
    // left alone, and markup characters become entities.
    const Case cases[] = {
        {"each placeholder", "#UserName#|#Phone#|#AppName#|#CPU#|#Year#-#Month#-#Day#", nullptr,
         "电脑配置清单||本配置清单由 Tessel V1.0.0.1 生成|AMD Ryzen 7 5800X 8-Core Processor|2026-12-04"},
        {"any letter case, every occurrence", "#cpu# #CPU# #Cpu#", nullptr,
         "AMD Ryzen 7 5800X 8-Core Processor AMD Ryzen 7 5800X 8-Core Processor AMD Ryzen 7 5800X 8-Core Processor"},
        {"the parts", "#Motherboard#/#VideoAdapter#/#Memory#/#Monitor#/#HardDisk#/#CDRom#", nullptr,
         "ASUSTeK TUF GAMING B550-PLUS (AMD Matisse/Vermeer)/AMD Navi 23 [Radeon RX 6600]/32 GB/DEL D0A2 23.8 "
         "英寸/WD_BLACK SN850X 1000GB (1 TB)/"},
        {"a model that is markup", "<td>#Monitor#</td>",
         [](PurchaseFacts& f) { f.monitor = "<script>alert(\"x\")</script>&'"; },
         "<td>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;&#39;</td>"},
        {"a model holding a placeholder stays as it is", "#CPU#|#Memory#",
         [](PurchaseFacts& f) { f.processor = "#Memory#"; }, "#Memory#|32 GB"},
        {"text that only looks like a placeholder", "#CPU #Phone", nullptr, "#CPU #Phone"},
    };
    for (const Case& c : cases) {
        PurchaseFacts facts = Facts();
        if (c.change) c.change(facts);
        EXPECT_EQ(FillPurchaseList(c.page, facts), c.filled) << c.what;
    }
}

TEST(PurchaseList, TheTemplateHasItsTableAndLeavesNoPlaceholderBehind) {
    // Filling the built-in template must keep its table, form fields and footer line with version
    // and date, and leave no placeholder behind.
    const std::string page = FillPurchaseList(PurchaseListTemplate(), Facts());
    for (const char* text :
         {"charset=gb2312", "<th>名称</th><th>型号</th><th>单价</th><th>质保</th>", "处理器(CPU)", "键盘/鼠标", "总计",
          "客户姓名", "联系方式", "公司", "备注", "本配置清单由 Tessel V1.0.0.1 生成 · 2026年12月04日"}) {
        EXPECT_NE(page.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(page.find("#CPU#"), std::string::npos);
    EXPECT_EQ(page.find("#Year#"), std::string::npos);
}

TEST(HardwareCopy, RowsBecomeTabSeparatedLines) {
    CategoryView view;
    view.rows = {{"处理器", "AMD Ryzen 7"}, {"", ""}, {"", "第二行"}, {"内存", "32 GB"}};
    // Each row becomes label, tab, value, and rows are joined by \r\n. An all-empty row is an
    // empty line, an empty label leaves just the value with no tab, and an empty view gives an
    // empty string.
    EXPECT_EQ(CopyText(view), "处理器\tAMD Ryzen 7\r\n\r\n第二行\r\n内存\t32 GB");
    EXPECT_EQ(CopyText(CategoryView{}), "");
}

}  // namespace
}  // namespace tessel
