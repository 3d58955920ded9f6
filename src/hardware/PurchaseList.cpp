/*
 * Builds the purchase-list web page from the detected parts. PurchaseFactsOf copies the part texts
 * out of the stores' summary parameters, together with the version and date it is handed.
 * PurchaseListTemplate returns the built-in page. FillPurchaseList walks any page text once,
 * replaces each placeholder it finds, in any ASCII letter case, with the matching fact escaped for
 * HTML, and copies everything else unchanged.
 */
#include "hardware/PurchaseList.h"

#include <array>
#include <cstdio>
#include <utility>

#include "base/HtmlText.h"
#include "hardware/CategoryRenderers.h"

namespace tessel {
namespace {

// #UserName# stands twice, in the title and the heading, and the filler replaces both. The price
// and warranty cells have no placeholder, nor do the rows after 光驱, so they stay empty in the
// filled page.
constexpr std::string_view kTemplate = R"html(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>#UserName#</title>
<style>
body { font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; font-size: 14px; color: #222; }
h1 { font-size: 20px; text-align: center; }
table { border-collapse: collapse; margin: 0 auto; width: 760px; }
th, td { border: 1px solid #8fa8c8; padding: 6px 8px; }
th { background: #dfe9f5; }
td.part { width: 110px; font-weight: bold; background: #f3f7fc; }
td.price, td.warranty { width: 90px; }
p.footer { text-align: center; color: #667; }
</style>
</head>
<body>
<h1>#UserName#</h1>
<table>
<tr><th>名称</th><th>型号</th><th>单价</th><th>质保</th></tr>
<tr><td class="part">处理器(CPU)</td><td>#CPU#</td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">主板</td><td>#Motherboard#</td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">内存</td><td>#Memory#</td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">硬盘</td><td>#HardDisk#</td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">显卡</td><td>#VideoAdapter#</td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">显示器</td><td>#Monitor#</td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">光驱</td><td>#CDRom#</td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">机箱</td><td></td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">电源</td><td></td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">键盘/鼠标</td><td></td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">音箱</td><td></td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">其他</td><td></td><td class="price"></td><td class="warranty"></td></tr>
<tr><td class="part">总计</td><td></td><td class="price"></td><td class="warranty"></td></tr>
</table>
<table>
<tr><td class="part">客户姓名</td><td></td></tr>
<tr><td class="part">联系方式</td><td>#Phone#</td></tr>
<tr><td class="part">公司</td><td></td></tr>
<tr><td class="part">备注</td><td></td></tr>
</table>
<p class="footer">#AppName# · #Year#年#Month#月#Day#日</p>
</body>
</html>
)html";

// Only A–Z are folded. Bytes of multibyte UTF-8 characters are all 0x80 or above, so they never
// fall in that range and Chinese text is compared byte for byte.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first. A piece cut short by the end of the page, such as 3 bytes left
// against the 5-byte "#CPU#", fails without a byte loop.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// value % 100 keeps at most two digits, so the 8-byte buffer always suffices. Month 3 gives "03",
// and day 12 gives "12".
std::string TwoDigits(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", value % 100);
    return text;
}

}  // namespace

// The board text is built only when the summary marks the motherboard present, and is otherwise
// empty. The other parts are read through Text() without such a check.
PurchaseFacts PurchaseFactsOf(const HardwareStores& stores, std::string version, std::chrono::year_month_day date) {
    const TSummaryParams& summary = stores.SummaryParams();
    PurchaseFacts facts;
    facts.processor = summary.processor.Text();
    facts.board = summary.motherboard.Present() ? BoardText(summary) : std::string();
    facts.graphics = summary.graphicsCard.Text();
    facts.memory = summary.memory.Text();
    facts.monitor = summary.monitor.Text();
    facts.disk = summary.mainDisk.Text();
    facts.optical = summary.opticalDrive.Text();
    facts.version = std::move(version);
    facts.date = date;
    return facts;
}

std::string_view PurchaseListTemplate() {
    return kTemplate;
}

// The scan goes byte by byte. At each '#' the placeholders are tried in array order, and the first
// that matches at its own length wins. A '#' that starts no placeholder, such as the CSS colour
// "#222", is copied as it is.
std::string FillPurchaseList(std::string_view page, const PurchaseFacts& facts) {
    // The year goes through std::to_string of its int value, so it is written with all its digits.
    // Month and day go through TwoDigits, so they always take two digits.
    const std::array<std::pair<std::string_view, std::string>, 13> values = {{
        {"#UserName#", "电脑配置清单"},
        {"#Phone#", ""},
        {"#AppName#", "本配置清单由 Tessel V" + facts.version + " 生成"},
        {"#CPU#", facts.processor},
        {"#Motherboard#", facts.board},
        {"#VideoAdapter#", facts.graphics},
        {"#Memory#", facts.memory},
        {"#Monitor#", facts.monitor},
        {"#HardDisk#", facts.disk},
        {"#CDRom#", facts.optical},
        {"#Year#", std::to_string(static_cast<int>(facts.date.year()))},
        {"#Month#", TwoDigits(static_cast<unsigned>(facts.date.month()))},
        {"#Day#", TwoDigits(static_cast<unsigned>(facts.date.day()))},
    }};
    // One pass: a replaced text is never searched again, so a device name holding "#CPU#" stays
    // as it is.
    std::string filled;
    // The reservation adds headroom because filled values are usually longer than their
    // placeholders. Growth past it only reallocates.
    filled.reserve(page.size() + 512);
    std::size_t at = 0;
    while (at < page.size()) {
        bool replaced = false;
        if (page[at] == '#') {
            for (const auto& [placeholder, value] : values) {
                // substr clamps at the end of the page, so a placeholder cut off by the end fails
                // on size instead of reading past the page.
                if (EqualsIgnoringAsciiCase(page.substr(at, placeholder.size()), placeholder)) {
                    // The fixed texts are escaped too, not only the device names.
                    filled += EscapeHtml(value);
                    at += placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        // With no match exactly one byte is copied, so each turn of the loop moves at least one
        // byte forward.
        if (!replaced) filled += page[at++];
    }
    return filled;
}

}  // namespace tessel
