/*
 * Holds the six vendor/model choosers, fills them from the caculator's table and keeps a rounded
 * watts total in step with the selections. The constructor lists each category's vendors and
 * selects the first. ShowPowerEstimate searches the detected texts and moves each chooser to the
 * found item through SelectFound. SelectVendor and SelectModel both end in UpdateTotal, so the
 * total follows every change. Model lists hold raw pointers into the caculator's items and to a
 * member placeholder, so the caculator must outlive this object.
 */
#include "hardware/TPowerEstimate.h"

#include <algorithm>
#include <cmath>

#include "hardware/ReportText.h"

namespace tessel {
namespace {

struct RowSpec {
    const char* caption;
    const char* category;
};
// Entry i configures chooser i, so the order must follow PowerRow.
constexpr RowSpec kRows[kPowerRowCount] = {
    {"主板", "Chipset"},  {"处理器", "CPU"},  {"显卡", "Video"},
    {"硬盘", "HardDisk"}, {"内存", "Memory"}, {"显示器", "Monitor"},
};

std::string WattsText(std::int64_t watts) {
    return std::to_string(watts) + "瓦";
}

// Every "(R)", in any letter case.
std::string WithoutRegistered(std::string text) {
    // After an erase, `at` stays put, so "Intel(R)(R) HD" loses both marks and becomes "Intel HD".
    for (std::size_t at = 0; (at = text.find('(', at)) != std::string::npos;) {
        if (at + 2 < text.size() && (text[at + 1] == 'R' || text[at + 1] == 'r') && text[at + 2] == ')') {
            text.erase(at, 3);
        } else {
            ++at;
        }
    }
    return text;
}

}  // namespace

PowerEstimateInput PowerEstimateInputOf(const HardwareStores& stores) {
    const TSummaryParams& summary = stores.SummaryParams();
    PowerEstimateInput input;
    input.processor = summary.processor.Text();
    input.graphics = summary.graphicsCard.Text();
    input.mainDisk = summary.mainDisk.Text();
    input.memory = summary.memory.Text();
    input.chipset = summary.chipset.Text();
    input.monitor = summary.monitor.Text();
    input.machineForm = static_cast<std::int32_t>(summary.machineForm);
    // Any nonzero stored flag counts as flat panel.
    input.flatPanel = static_cast<std::int32_t>(summary.flatPanel) != 0;
    for (const TMonitorParams& monitor : stores.MonitorParams()) input.screenSizes.push_back(monitor.screenSize.Text());
    return input;
}

TPowerEstimate::TPowerEstimate(TPowerCaculator& caculator) : m_caculator(caculator) {
    // Power -1 keeps the placeholder from ever reading as watts or counting in a total.
    m_placeholder.power = -1;
    m_placeholder.displayName = std::string(kPowerPlaceholder);
    for (std::size_t i = 0; i < kPowerRowCount; ++i) {
        PowerChooser& chooser = m_choosers[i];
        chooser.caption = kRows[i].caption;
        chooser.category = kRows[i].category;
        chooser.models = {&m_placeholder};
        chooser.label = "尚未选择";
        if (const TPowerCategory* category = m_caculator.Category(chooser.category)) {
            for (const auto& vendor : category->vendors) chooser.vendors.push_back(vendor.get());
        }
        // A category without vendors leaves only the placeholder and modelIndex -1, which keeps
        // the total empty.
        if (!chooser.vendors.empty()) SelectVendor(static_cast<PowerRow>(i), 0);
    }
    // Needed because rows without vendors never reach SelectModel.
    UpdateTotal();
}

void TPowerEstimate::FillModels(PowerChooser& chooser, const TPowerVendor& vendor) {
    // The placeholder always sits at index 0, so model index 0 means nothing chosen.
    chooser.models = {&m_placeholder};
    for (const auto& item : vendor.items) chooser.models.push_back(item.get());
}

void TPowerEstimate::SelectVendor(PowerRow row, int index) {
    PowerChooser& chooser = At(row);
    // An out-of-range index leaves both lists and the selection untouched.
    if (index < 0 || static_cast<std::size_t>(index) >= chooser.vendors.size()) return;
    chooser.vendorIndex = index;
    FillModels(chooser, *chooser.vendors[static_cast<std::size_t>(index)]);
    // Selecting the placeholder resets the row's power to -1, which clears the total until a model
    // is picked.
    SelectModel(row, 0);
}

void TPowerEstimate::SelectModel(PowerRow row, int index) {
    PowerChooser& chooser = At(row);
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < chooser.models.size();
    chooser.modelIndex = valid ? index : -1;
    chooser.power = valid ? chooser.models[static_cast<std::size_t>(index)]->power : -1;
    // Only positive power gets watts, e.g. 141.6 reads "142瓦"; the placeholder and zero-watt
    // models read "尚未选择".
    chooser.label = chooser.power > 0 ? WattsText(std::llround(chooser.power)) : "尚未选择";
    UpdateTotal();
}

void TPowerEstimate::SelectFound(PowerRow row, const TPowerItem* item) {
    // Null and the placeholder, which has no vendor, leave the row as it was.
    if (item == nullptr || item->vendor == nullptr) return;
    PowerChooser& chooser = At(row);
    const auto vendor = std::find(chooser.vendors.begin(), chooser.vendors.end(), item->vendor);
    // The vendor lists are a snapshot from the constructor, so a vendor added later by
    // SyntheticItem is never in them.
    if (vendor == chooser.vendors.end()) {
        // A vendor the list does not hold (made by the search): its models are shown, none chosen.
        FillModels(chooser, *item->vendor);
        // Index -1 leaves modelIndex at -1, so this row keeps the total empty.
        SelectModel(row, -1);
        return;
    }
    SelectVendor(row, static_cast<int>(vendor - chooser.vendors.begin()));
    // A found item without positive watts selects the placeholder of its vendor.
    if (item->power <= 0) {
        SelectModel(row, 0);
        return;
    }
    const auto model = std::find(chooser.models.begin(), chooser.models.end(), item);
    // When the item is absent from the rebuilt list, SelectVendor has already left the placeholder
    // selected.
    if (model != chooser.models.end()) SelectModel(row, static_cast<int>(model - chooser.models.begin()));
}

void TPowerEstimate::ShowPowerEstimate(const PowerEstimateInput& input) {
    const PowerMachineFacts facts{input.monitor, input.flatPanel};
    SelectFound(PowerRow::Processor, m_caculator.FindPowerItem("CPU", input.processor, facts));
    std::string graphics = WithoutRegistered(input.graphics);
    // Cut at the first remaining "(", so "Intel(R) HD Graphics (Microsoft)" becomes "Intel HD
    // Graphics ".
    graphics = graphics.substr(0, graphics.find('('));
    SelectFound(PowerRow::Graphics, m_caculator.FindPowerItem("Video", graphics, facts));
    SelectFound(PowerRow::Disk, m_caculator.FindPowerItem("HardDisk", input.mainDisk, facts));
    SelectFound(PowerRow::Memory, m_caculator.FindPowerItem("Memory", input.memory, facts));
    SelectFound(PowerRow::Board, m_caculator.FindPowerItem("Chipset", input.chipset, facts));
    m_displayShown = input.machineForm == 1 || input.machineForm == 2;
    if (m_displayShown) {
        std::string size;
        // The last non-empty size wins; with none, the text is only the panel word and a blank.
        for (const std::string& screen : input.screenSizes) {
            if (!screen.empty()) size = screen;
        }
        const std::string text = std::string(input.flatPanel ? "液晶 " : "CRT ") + size;
        SelectFound(PowerRow::Display, m_caculator.FindPowerItem("Monitor", text, facts));
    } else {
        // Directly set without UpdateTotal's row check; the hidden row then adds nothing.
        At(PowerRow::Display).power = 0;
    }
    UpdateTotal();
}

void TPowerEstimate::UpdateTotal() {
    // Begins with the fixed watts of the other devices. E.g. 30+95+75+8+4 with a hidden display
    // gives 15+212=227.
    double sum = kOtherDevicesPower;
    for (std::size_t i = 0; i < kPowerRowCount; ++i) {
        const PowerChooser& chooser = m_choosers[i];
        const bool display = static_cast<PowerRow>(i) == PowerRow::Display;
        // A desktop's hidden display list needs no model; its cleared value still counts.
        if ((!display || m_displayShown) && chooser.modelIndex <= 0) {
            m_total.reset();
            return;
        }
        // A hidden display's -1 would lower the sum, so it is clamped at zero.
        sum += display ? std::max(chooser.power, 0.0) : chooser.power;
    }
    m_total = std::llround(sum);
}

std::string TPowerEstimate::TotalText() const {
    return m_total ? WattsText(*m_total) : std::string();
}

std::string TPowerEstimate::Line() const {
    return m_total ? "根据上方所选择的硬件资料估算到的功耗峰值大概是："
                   : "部分硬件未能识别出型号，请手动选择硬件型号！";
}

std::string TPowerEstimate::Headline() const {
    return m_total ? "Tessel估算出当前电脑的功耗峰值大概是" + TotalText() : "Tessel功率估算";
}

std::vector<std::string> TPowerEstimate::ReportLines() const {
    std::vector<std::string> lines{ReportHeader("功耗估算"), ""};
    for (std::size_t i = 0; i < kPowerRowCount; ++i) {
        const PowerChooser& chooser = m_choosers[i];
        // Like UpdateTotal, a hidden display is skipped here as well.
        if (static_cast<PowerRow>(i) == PowerRow::Display && !m_displayShown) continue;
        std::string value = chooser.label;
        // Unlike the label check, modelIndex counts here, so a chosen zero-watt model still shows
        // its name.
        if (chooser.modelIndex > 0) {
            const TPowerItem& item = *chooser.models[static_cast<std::size_t>(chooser.modelIndex)];
            // Memory sizes read with their unit after them ("16 GB").
            value = chooser.category == "Memory" ? item.displayName + " " + item.vendor->vendorName
                                                 : item.vendor->vendorName + " " + item.displayName;
            value += "  " + chooser.label;
        }
        lines.push_back(ReportRow(chooser.caption, value));
    }
    lines.push_back(
        ReportRow("其他设备", std::string(kOtherDevicesCaption) + "  " + WattsText(std::llround(kOtherDevicesPower))));
    // Without a total, the row carries the prompt from Line() instead of watts.
    lines.push_back(ReportRow("功耗峰值", m_total ? TotalText() : Line()));
    lines.emplace_back();
    return lines;
}

}  // namespace tessel
