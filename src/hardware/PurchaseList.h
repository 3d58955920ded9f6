#pragma once
// The purchase list ("电脑装机单"): a web page from the program's own template, the detected main
// parts filled in, as shops and forums pass a machine's configuration around. The page is written
// in code page 936 (its meta says gb2312), as the text report is.
#include <chrono>
#include <string>
#include <string_view>

#include "service/HardwareStores.h"

namespace tessel {

/// What the template's placeholders stand for (texts in UTF-8).
struct PurchaseFacts {
    std::string processor;
    std::string board;  ///< the board with its chipset, as the summary shows it
    std::string graphics;
    std::string memory;
    std::string monitor;
    std::string disk;
    std::string optical;
    std::string version;  ///< the program's file version
    std::chrono::year_month_day date{};
};

/// The facts of the detected machine.
PurchaseFacts PurchaseFactsOf(const HardwareStores& stores, std::string version, std::chrono::year_month_day date);

/// The program's template (UTF-8): a table of the parts with columns 名称, 型号, 单价, 质保 and the
/// placeholders #UserName#, #Phone#, #AppName#, #CPU#, #Motherboard#, #VideoAdapter#, #Memory#,
/// #Monitor#, #HardDisk#, #CDRom#, #Year#, #Month#, #Day#.
std::string_view PurchaseListTemplate();

/// The template with every placeholder replaced wherever it stands, in any letter case:
/// "#UserName#" → "电脑配置清单", "#Phone#" → nothing, "#AppName#" → "本配置清单由 Tessel V<version>
/// 生成", the parts' texts, the date as "YYYY", "MM", "DD". Every text put in is escaped for HTML:
/// device names come from firmware and EDID and may hold anything.
std::string FillPurchaseList(std::string_view page, const PurchaseFacts& facts);

}  // namespace tessel
