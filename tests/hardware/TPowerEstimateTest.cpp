/*
 * Tests for `TPowerEstimate`, the model of a power estimate page built over a `TPowerCaculator`.
 * It keeps one chooser per hardware row. Each chooser holds a vendor list, a model list headed by
 * the "请选择" placeholder, the selected indexes and a watt label. `ShowPowerEstimate` picks models
 * from detected hardware texts, and `SelectVendor` and `SelectModel` change them by hand. `Total`,
 * `TotalText`, `Line`, `Headline` and `ReportLines` read the result. `SmallTable` gives a table
 * small enough to predict every list, and the replay test runs recorded machines through the
 * shipped table.
 */
#include "hardware/TPowerEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/ReplayScript.h"
#include "platform/MessageLoop.h"

namespace tessel {
namespace {

// One vendor per category with two models each, so every list can be set by hand.
PowerTableQueries SmallTable() {
    // Keyed "category_vendor" to model patterns and value texts. "88.4" tests rounding, and
    // ".*Zero" at "0" tests a model of no power.
    static const std::map<std::string, std::vector<std::pair<std::string, std::string>>> kModels = {
        {"Chipset_AMD", {{".*B550", "22"}, {".*X570", "30"}}},
        {"CPU_AMD", {{".*Ryzen 7 5800X", "142"}, {".*Ryzen 5 5600", "88.4"}}},
        {"CPU_Intel", {{".*i7-1165G7", "28"}, {".*Zero", "0"}}},
        {"Video_AMD", {{".*RX 6600", "132"}, {".*Radeon 680M", "12"}}},
        {"Video_Intel", {{"\\W+Iris Xe", "10"}}},
        {"HardDisk_WD", {{".*SN850X", "8"}, {".*SN770", "6"}}},
        {"Memory_GB", {{"32.*", "10"}, {"16.*", "6"}}},
        {"Monitor_液晶", {{"\\W+14.*英寸", "5"}, {"\\W+15.*英寸", "6"}}},
        {"Monitor_CRT", {{"\\W+17.*英寸", "80"}}},
    };
    // Looked up before `kModels` in `nameCount` and `name`, so a bare category key gives its
    // vendors. The two key sets never overlap, so the order is never ambiguous.
    static const std::map<std::string, std::vector<std::string>> kVendors = {
        {"Chipset", {"AMD"}}, {"CPU", {"AMD", "Intel"}}, {"Video", {"AMD", "Intel"}},
        {"HardDisk", {"WD"}}, {"Memory", {"GB"}},        {"Monitor", {"液晶", "CRT"}},
    };
    PowerTableQueries queries;
    queries.nameCount = [](const std::string& key) -> int {
        if (const auto vendors = kVendors.find(key); vendors != kVendors.end()) return int(vendors->second.size());
        const auto models = kModels.find(key);
        return models == kModels.end() ? 0 : int(models->second.size());
    };
    queries.name = [](const std::string& key, int index) -> std::optional<std::string> {
        if (const auto vendors = kVendors.find(key); vendors != kVendors.end()) return vendors->second.at(index);
        return kModels.at(key).at(static_cast<std::size_t>(index)).first;
    };
    // Scans the vendor's models in order; a model not listed gives `nullopt`.
    queries.value = [](const std::string& key, const std::string& model) -> std::optional<std::string> {
        for (const auto& [name, value] : kModels.at(key)) {
            if (name == model) return value;
        }
        return std::nullopt;
    };
    return queries;
}

// A portable machine (`machineForm` 1, flat panel), so the display row is shown and counted. Blank
// screen sizes are included among real ones.
PowerEstimateInput Laptop() {
    PowerEstimateInput input;
    input.processor = "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz";
    // Found once every "(R)" is gone and the text is cut before its first "(": the AMD model in the
    // brackets would be found first otherwise.
    input.graphics = "Intel(R) Iris(r) Xe Graphics (AMD RX 6600)";
    input.mainDisk = "WD_BLACK SN770 500GB (500 GB / 固态硬盘)";
    input.memory = "16 GB";
    input.chipset = "AMD B550";
    input.monitor = "LEN 40BA 14.0 英寸";
    input.machineForm = 1;
    input.flatPanel = true;
    input.screenSizes = {"13.3 英寸", "14.0 英寸", "", ""};
    return input;
}

// Only the processor, graphics and form differ from `Laptop()`, so the display row is hidden while
// the other detected parts match.
PowerEstimateInput Desktop() {
    PowerEstimateInput input = Laptop();
    input.processor = "AMD Ryzen 7 5800X 8-Core Processor";
    input.graphics = "AMD Navi 23 [Radeon RX 6600/6600 XT/6600M]";
    input.machineForm = 0;
    return input;
}

std::string Chosen(const PowerChooser& chooser) {
    if (chooser.modelIndex < 0) return "<none>";
    const TPowerItem* item = chooser.models[static_cast<std::size_t>(chooser.modelIndex)];
    return item->vendor ? item->vendor->vendorName + " / " + item->displayName : item->displayName;
}

// `m_caculator` is declared before `m_estimate`, so it is built first and exists when the estimate
// is constructed from it.
class PowerEstimate : public ::testing::Test {
protected:
    TPowerCaculator m_caculator = TPowerCaculator::FromQueries(SmallTable());
    TPowerEstimate m_estimate{m_caculator};
};

// Before any input, each row has its first vendor, the placeholder selected, and "尚未选择" as its
// label. With a placeholder selected, no total is shown.
TEST_F(PowerEstimate, StartsWithTheFirstVendorsAndNoModels) {
    for (std::size_t i = 0; i < kPowerRowCount; ++i) {
        const PowerChooser& chooser = m_estimate.Chooser(static_cast<PowerRow>(i));
        EXPECT_EQ(chooser.vendorIndex, 0) << chooser.caption;
        ASSERT_FALSE(chooser.models.empty());
        EXPECT_EQ(chooser.models[0]->displayName, "请选择");
        // One more than the vendor's items, for the placeholder at index 0.
        EXPECT_EQ(chooser.models.size(), chooser.vendors[0]->items.size() + 1) << chooser.caption;
        EXPECT_EQ(chooser.modelIndex, 0);
        EXPECT_EQ(chooser.label, "尚未选择");
    }
    EXPECT_FALSE(m_estimate.Total());
    EXPECT_EQ(m_estimate.TotalText(), "");
    EXPECT_EQ(m_estimate.Line(), "部分硬件未能识别出型号，请手动选择硬件型号！");
    EXPECT_EQ(m_estimate.Headline(), "Tessel功率估算");
}

// On a portable machine all six rows count, plus the 15 W for other devices.
TEST_F(PowerEstimate, APortableMachineCountsItsDisplay) {
    m_estimate.ShowPowerEstimate(Laptop());
    const std::pair<PowerRow, const char*> chosen[] = {
        {PowerRow::Board, "AMD / B550"},         {PowerRow::Processor, "Intel / i7-1165G7"},
        {PowerRow::Graphics, "Intel / Iris Xe"},  // "(R)" removed, cut before "("
        {PowerRow::Disk, "WD / SN770"},          {PowerRow::Memory, "GB / 16"},
        {PowerRow::Display, "液晶 / 14 英寸"},  // the last monitor with a screen size
    };
    for (const auto& [row, name] : chosen) EXPECT_EQ(Chosen(m_estimate.Chooser(row)), name);
    EXPECT_TRUE(m_estimate.DisplayShown());
    // A label is the rounded watts followed by "瓦".
    EXPECT_EQ(m_estimate.Chooser(PowerRow::Processor).label, "28瓦");
    // 22 + 28 + 10 + 6 + 6 + 5 + 15
    EXPECT_EQ(m_estimate.Total(), 92);
    EXPECT_EQ(m_estimate.TotalText(), "92瓦");
    EXPECT_EQ(m_estimate.Line(), "根据上方所选择的硬件资料估算到的功耗峰值大概是：");
    EXPECT_EQ(m_estimate.Headline(), "Tessel估算出当前电脑的功耗峰值大概是92瓦");
}

// A desktop hides the display row. Its total is the other five chosen values plus the 15 W for
// other devices.
TEST_F(PowerEstimate, ADesktopCountsFiveValuesAndTheOtherDevices) {
    m_estimate.ShowPowerEstimate(Desktop());
    EXPECT_FALSE(m_estimate.DisplayShown());
    EXPECT_EQ(m_estimate.Chooser(PowerRow::Display).modelIndex, 0) << "the hidden display list needs no model";
    // 22 + 142 + 132 + 6 + 6 + 15
    EXPECT_EQ(m_estimate.Total(), 323);
}

// A fresh estimate each time, so exactly one row is reset to the placeholder per iteration. That
// one row alone must hide the total and reset the headline.
TEST_F(PowerEstimate, APlaceholderInARequiredListHidesTheTotal) {
    for (std::size_t i = 0; i < kPowerRowCount; ++i) {
        TPowerEstimate estimate(m_caculator);
        estimate.ShowPowerEstimate(Laptop());
        ASSERT_TRUE(estimate.Total());
        estimate.SelectModel(static_cast<PowerRow>(i), 0);
        EXPECT_FALSE(estimate.Total()) << estimate.Chooser(static_cast<PowerRow>(i)).caption;
        EXPECT_EQ(estimate.Chooser(static_cast<PowerRow>(i)).label, "尚未选择");
        EXPECT_EQ(estimate.Headline(), "Tessel功率估算");
    }
}

// Vendor 1 of CPU is Intel, whose list holds the placeholder, "i7-1165G7" and "Zero".
TEST_F(PowerEstimate, ChoosingByHand) {
    m_estimate.ShowPowerEstimate(Desktop());
    // A vendor change lists its models after the placeholder and selects the placeholder.
    m_estimate.SelectVendor(PowerRow::Processor, 1);
    const PowerChooser& cpu = m_estimate.Chooser(PowerRow::Processor);
    EXPECT_EQ(cpu.models.size(), 3u);
    EXPECT_EQ(cpu.modelIndex, 0);
    EXPECT_FALSE(m_estimate.Total());
    // A fractional value is rounded for the label and in the total.
    m_estimate.SelectVendor(PowerRow::Processor, 0);
    m_estimate.SelectModel(PowerRow::Processor, 2);
    EXPECT_EQ(cpu.label, "88瓦");
    EXPECT_EQ(m_estimate.Total(), 269);  // 22 + 88.4 + 132 + 6 + 6 + 15 = 269.4
    // A model of 0 W chosen by hand shows no watts and adds none.
    m_estimate.SelectVendor(PowerRow::Processor, 1);
    m_estimate.SelectModel(PowerRow::Processor, 2);
    EXPECT_EQ(cpu.label, "尚未选择");
    // The "Zero" model keeps the total shown but adds nothing: 22 + 0 + 132 + 6 + 6 + 15 = 181.
    EXPECT_EQ(m_estimate.Total(), 181);
}

// Graphics is set by hand to AMD model 2 ("Radeon 680M") before any input. An unmatched graphics
// text keeps that choice, while the unmatched processor stays on the placeholder, so the total is
// hidden.
TEST_F(PowerEstimate, NoMatchLeavesTheListsAsTheyWere) {
    m_estimate.SelectVendor(PowerRow::Graphics, 0);
    m_estimate.SelectModel(PowerRow::Graphics, 2);
    PowerEstimateInput input = Desktop();
    input.graphics = "Matrox G200eW3";
    input.processor = "VIA Nano";
    m_estimate.ShowPowerEstimate(input);
    EXPECT_EQ(Chosen(m_estimate.Chooser(PowerRow::Graphics)), "AMD / Radeon 680M");
    EXPECT_EQ(m_estimate.Chooser(PowerRow::Processor).modelIndex, 0);
    EXPECT_FALSE(m_estimate.Total());
}

// Matching still switches the vendor to Intel, but a 0 W find is not selected.
TEST_F(PowerEstimate, AFoundModelOfNoPowerSelectsThePlaceholder) {
    PowerEstimateInput input = Desktop();
    input.processor = "Intel Zero";
    m_estimate.ShowPowerEstimate(input);
    const PowerChooser& cpu = m_estimate.Chooser(PowerRow::Processor);
    EXPECT_EQ(cpu.vendors[static_cast<std::size_t>(cpu.vendorIndex)]->vendorName, "Intel");
    EXPECT_EQ(cpu.modelIndex, 0);
    EXPECT_FALSE(m_estimate.Total());
}

// The made "英特尔 酷睿2" item is not under any CPU vendor of `SmallTable`. The list shows it after the
// placeholder, the vendor index stays 0 and nothing is selected (index -1), so the total is
// hidden.
TEST_F(PowerEstimate, AMadeModelOfAVendorTheListLacksIsShownUnchosen) {
    PowerEstimateInput input = Desktop();
    input.processor = "英特尔 酷睿2 四核 @ 2.40GHz";
    m_estimate.ShowPowerEstimate(input);
    const PowerChooser& cpu = m_estimate.Chooser(PowerRow::Processor);
    ASSERT_EQ(cpu.models.size(), 2u);
    EXPECT_EQ(cpu.models[1]->displayName, "四核");
    EXPECT_EQ(cpu.modelIndex, -1);
    EXPECT_EQ(cpu.vendorIndex, 0);
    EXPECT_FALSE(m_estimate.Total());
}

// A panel that is not flat with a 17.0 英寸 screen finds the CRT row. A flat panel with no sizes and
// the default monitor name gets the made 18 W item.
TEST_F(PowerEstimate, TheDisplayTextFollowsThePanelKind) {
    PowerEstimateInput input = Laptop();
    input.flatPanel = false;
    input.screenSizes = {"17.0 英寸"};
    m_estimate.ShowPowerEstimate(input);
    EXPECT_EQ(Chosen(m_estimate.Chooser(PowerRow::Display)), "CRT / 17 英寸");
    input.flatPanel = true;
    input.screenSizes = {};
    input.monitor = "默认监视器";
    m_estimate.ShowPowerEstimate(input);
    EXPECT_EQ(Chosen(m_estimate.Chooser(PowerRow::Display)), "液晶 / 默认监视器");
    EXPECT_EQ(m_estimate.Chooser(PowerRow::Display).label, "18瓦");
}

// Each line gives a name, two blanks and the watts. The 15 W other-devices line and the total
// always appear, and a desktop has no display line. After a placeholder is chosen, the warning
// text appears in the report.
TEST_F(PowerEstimate, ReportLinesNameEachPartAndTheTotal) {
    m_estimate.ShowPowerEstimate(Desktop());
    std::string report;
    for (const auto& line : m_estimate.ReportLines()) report += line + "\n";
    EXPECT_NE(report.find("AMD Ryzen 7 5800X  142瓦"), std::string::npos) << report;
    EXPECT_NE(report.find("光驱、鼠标、键盘等其他设备  15瓦"), std::string::npos) << report;
    EXPECT_NE(report.find("323瓦"), std::string::npos) << report;
    EXPECT_EQ(report.find("显示器"), std::string::npos) << "a desktop's display is not estimated";
    m_estimate.SelectModel(PowerRow::Memory, 0);
    report.clear();
    for (const auto& line : m_estimate.ReportLines()) report += line + "\n";
    EXPECT_NE(report.find("部分硬件未能识别出型号"), std::string::npos) << report;
}

// An empty caculator leaves every vendor list empty, so no total and the warning line.
TEST_F(PowerEstimate, WithoutATableNothingIsEstimated) {
    TPowerCaculator empty;
    TPowerEstimate estimate(empty);
    estimate.ShowPowerEstimate(Laptop());
    for (std::size_t i = 0; i < kPowerRowCount; ++i) {
        EXPECT_TRUE(estimate.Chooser(static_cast<PowerRow>(i)).vendors.empty());
    }
    EXPECT_FALSE(estimate.Total());
    EXPECT_EQ(estimate.Line(), "部分硬件未能识别出型号，请手动选择硬件型号！");
}

// The replay machines through the shipped table, as the page shows them.
PowerEstimateInput ReplayInput(const std::string& script, HardwareStores& stores) {
    // The replay script is read from the source resources. Each record is stored into `stores` in
    // script order, and `PowerEstimateInputOf` then builds the input from everything stored.
    std::ifstream file(std::string(TESSEL_SOURCE_DIR) + "/resources/replay/" + script);
    std::ostringstream text;
    text << file.rdbuf();
    for (const auto& record : service::ParseReplayScript(text.str()).records) {
        stores.StoreHardwareRecord(record.type, record.bytes);
    }
    return PowerEstimateInputOf(stores);
}

// Each replay machine must get a real model (index above 0) in every shown row. The total must
// equal `llround` of the chosen powers plus `kOtherDevicesPower`.
TEST(PowerEstimateReplay, TheReplayMachinesGetATotal) {
    struct Case {
        const char* script;
        bool portable;
    };
    for (const Case c : {Case{"desktop.json", false}, Case{"laptop.json", true}}) {
        // A fresh loop and stores per script, so records of one machine cannot leak into the
        // other.
        platform::MessageLoop loop;
        HardwareStores stores(loop);
        const PowerEstimateInput input = ReplayInput(c.script, stores);
        TPowerCaculator caculator = TPowerCaculator::FromLibrary(TESSEL_PROGRAM_BUILD_DIR);
        TPowerEstimate estimate(caculator);
        estimate.ShowPowerEstimate(input);
        EXPECT_EQ(estimate.DisplayShown(), c.portable) << c.script;
        double sum = kOtherDevicesPower;
        for (std::size_t i = 0; i < kPowerRowCount; ++i) {
            const PowerChooser& chooser = estimate.Chooser(static_cast<PowerRow>(i));
            // A desktop's display row is hidden and not counted, so it is skipped.
            if (static_cast<PowerRow>(i) == PowerRow::Display && !c.portable) continue;
            EXPECT_GT(chooser.modelIndex, 0) << c.script << " " << chooser.caption;
            if (chooser.modelIndex > 0) sum += chooser.models[static_cast<std::size_t>(chooser.modelIndex)]->power;
        }
        EXPECT_EQ(estimate.Total(), std::llround(sum)) << c.script;
    }
}

}  // namespace
}  // namespace tessel
