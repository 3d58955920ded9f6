/*
 * Checks how the hardware category renderers turn stored probe records into labelled rows,
 * vendor-logo requests and fixed-width report lines. Records reach a HardwareStores either one at
 * a time through test::StoreRecord or all at once from a shipped replay script through
 * FilledStores. The views then come back from RenderCategory, CategoriesShown, PlaceVendorLogos
 * and DetailReportLines. The Labels and ValueOf helpers read those views row by row. The
 * BareMachine fixture holds only a summary, two PCI functions, one network card and a sensor
 * sample, which exercises the not-found wording of each category.
 */
#include "hardware/CategoryRenderers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/ReplayScript.h"
#include "hardware/ReportText.h"
#include "support/RecordBytes.h"

namespace tessel {

// Defined in tessel rather than the anonymous namespace because gtest finds PrintTo by
// argument-dependent lookup beside CategoryRow. A failed comparison of row vectors then prints
// each row as its quoted label and value.
void PrintTo(const CategoryRow& row, std::ostream* out) {
    *out << "{\"" << row.label << "\", \"" << row.value << "\"}";
}

namespace {

// Stores filled from one of the shipped replay scripts, as a detection fills them.
class FilledStores {
public:
    // Reads the whole script from the resources tree under TESSEL_SOURCE_DIR and parses it. It
    // stores every record in script order under its own type, then adds only the first sensor
    // sample as a SensorSample record. at(0) throws std::out_of_range when a script holds no
    // samples.
    explicit FilledStores(const std::string& script) : m_stores(m_loop) {
        std::ifstream file(std::string(TESSEL_SOURCE_DIR) + "/resources/replay/" + script);
        std::ostringstream text;
        text << file.rdbuf();
        const service::ReplayScript parsed = service::ParseReplayScript(text.str());
        for (const auto& record : parsed.records) m_stores.StoreHardwareRecord(record.type, record.bytes);
        m_stores.StoreHardwareRecord(static_cast<std::int32_t>(RecordType::SensorSample),
                                     EncodeRecord(parsed.samples.at(0)));
    }
    HardwareStores& Stores() { return m_stores; }

private:
    // Declared before m_stores so it is constructed first; the stores are built from it in the
    // initializer list.
    platform::MessageLoop m_loop;
    HardwareStores m_stores;
};

// Row labels in order, empty ones included, so a test can compare the whole layout of a view.
std::vector<std::string> Labels(const CategoryView& view) {
    std::vector<std::string> labels;
    for (const auto& row : view.rows) labels.push_back(row.label);
    return labels;
}

std::string ValueOf(const CategoryView& view, std::string_view label) {
    for (const auto& row : view.rows) {
        if (row.label == label) return row.value;
    }
    return "<none>";
}

TEST(CategoryRenderers, ProcessorSpeedAndCoreRows) {
    // Each case gives a core clock in MHz and the clock parts as text. The cases pin the unit
    // switch: 1000 stays "1000 MHz", while 1001 becomes GHz with two decimals (1001 / 1000 →
    // 1.00). The parts follow in brackets, and an empty base still leaves " x " before the
    // multiplier. A front-side bus is appended after the bracket.
    const struct {
        std::int32_t clock;
        const char* base;
        const char* multiplier;
        const char* bus;
        const char* speed;
    } cases[] = {
        {1000, "", "", "", "1000 MHz"},
        {1001, "", "", "", "1.00 GHz"},
        {3400, "", "", "", "3.40 GHz"},
        {3400, "", "34", "", "3.40 GHz ( x 34)"},
        {3800, "100", "38.0", "", "3.80 GHz (100 MHz x 38.0)"},
        {2400, "200", "", "800", "2.40 GHz (200 MHz) / 前端总线: 800 MHz"},
    };
    for (const auto& c : cases) {
        TCpuParams cpu{};
        cpu.coreClock = c.clock;
        cpu.baseClock.Set(c.base);
        cpu.multiplier.Set(c.multiplier);
        cpu.frontSideBus.Set(c.bus);
        EXPECT_EQ(ProcessorSpeedText(cpu), c.speed);
    }
    // Each StoreRecord below replaces the stored Cpu record, and the render reads the latest one.
    // Both counts give one combined row, a thread count of 0 leaves a plain core-count row, and a
    // core count of 0 leaves no core row at all.
    platform::MessageLoop loop;
    HardwareStores stores(loop);
    TCpuParams cpu{};
    cpu.coreCount = 4;
    cpu.threadCount = 8;
    ASSERT_EQ(test::StoreRecord(stores, RecordType::Cpu, cpu), StoreOutcome::Accepted);
    EXPECT_EQ(ValueOf(RenderCategory(Category::Processor, stores), "处理器数量"), "核心数: 4 / 线程数: 8");
    cpu.threadCount = 0;
    ASSERT_EQ(test::StoreRecord(stores, RecordType::Cpu, cpu), StoreOutcome::Accepted);
    EXPECT_EQ(ValueOf(RenderCategory(Category::Processor, stores), "核心数"), "4");
    cpu.coreCount = 0;
    ASSERT_EQ(test::StoreRecord(stores, RecordType::Cpu, cpu), StoreOutcome::Accepted);
    EXPECT_EQ(ValueOf(RenderCategory(Category::Processor, stores), "核心数"), "<none>");

    // The scripts hold the clock parts as the probe sends them: bare numbers, units added here.
    FilledStores desktop("desktop.json");
    // The script's bare 100 and 38.0 come out the same as the hand-built case once units are
    // added.
    EXPECT_EQ(ValueOf(RenderCategory(Category::Processor, desktop.Stores()), "速度"), "3.80 GHz (100 MHz x 38.0)");
}

TEST(CategoryRenderers, BoardSplitsBiosAndDateAndListsOnboardDevices) {
    platform::MessageLoop loop;
    HardwareStores stores(loop);
    // The BIOS text is split at "  /  " plus the date caption: the part before becomes the BIOS
    // row and the part after becomes the date row. An empty part before the separator keeps the
    // whole text as the BIOS value, though the date is still taken. An empty date gives no date
    // row, and text without the separator stays whole.
    const struct {
        const char* bios;
        const char* shown;
        const char* date;
    } cases[] = {
        {"F3  /  制造日期: 2010-01-01", "F3", "2010-01-01"},
        {"  /  制造日期: 2010-01-01", "  /  制造日期: 2010-01-01", "2010-01-01"},
        {"F3  /  制造日期: ", "F3", "<none>"},
        {"AMI 1.2", "AMI 1.2", "<none>"},
    };
    for (const auto& c : cases) {
        TMotherboardParams board{};
        board.bios.Set(c.bios);
        ASSERT_EQ(test::StoreRecord(stores, RecordType::Motherboard, board), StoreOutcome::Accepted);
        const CategoryView view = RenderCategory(Category::Board, stores);
        EXPECT_EQ(ValueOf(view, "BIOS"), c.shown) << c.bios;
        EXPECT_EQ(ValueOf(view, "制造日期"), c.date) << c.bios;
    }
    FilledStores desktop("desktop.json");
    const CategoryView board = RenderCategory(Category::Board, desktop.Stores());
    // The desktop board lists its onboard devices as three rows under one shared label, placed
    // between the chipset and serial rows and the BIOS rows.
    EXPECT_EQ(Labels(board), (std::vector<std::string>{"主板型号", "芯片组", "序列号", "板载设备", "板载设备",
                                                       "板载设备", "BIOS", "制造日期", "BIOS大小"}));
    // One logo request for the board: the model text, the caption it goes under, and textIsKey
    // false.
    EXPECT_EQ(board.logos,
              (std::vector<VendorLogoRequest>{{"ASUSTeK COMPUTER INC. TUF GAMING B550-PLUS", "主板品牌", false}}));
}

TEST(CategoryRenderers, SummaryOfALaptopAndTheCategoryList) {
    FilledStores laptop("laptop.json");
    const CategoryView summary = RenderCategory(Category::Summary, laptop.Stores());
    // An empty label sits between the operating system row and the hardware rows.
    EXPECT_EQ(Labels(summary), (std::vector<std::string>{"电脑型号", "操作系统", "", "处理器", "主板", "内存", "主硬盘",
                                                         "显卡", "显示器", "声卡", "网卡"}));
    // The operating system value carries the kernel release and machine in brackets, with one
    // space inside each bracket.
    EXPECT_EQ(ValueOf(summary, "操作系统"), "Debian GNU/Linux 12 (bookworm) ( 6.1.0-18-amd64 x86_64 )");
    // The board value appends the chipset in brackets.
    EXPECT_EQ(ValueOf(summary, "主板"), "LENOVO 20XWCTO1WW (Intel Tiger Lake-LP LPC Controller)");

    // CategoriesShown takes only the summary record, so the optional categories follow from it
    // alone. The laptop has a battery and no optical drive, 13 captions in all; the desktop below
    // is the reverse.
    std::vector<std::string_view> captions;
    for (const auto& entry : CategoriesShown(laptop.Stores().SummaryParams())) captions.push_back(entry.caption);
    EXPECT_EQ(captions.size(), 13u) << "no optical drive";
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "光驱信息"), 0);
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "电池信息"), 1);

    FilledStores desktop("desktop.json");
    captions.clear();
    for (const auto& entry : CategoriesShown(desktop.Stores().SummaryParams())) captions.push_back(entry.caption);
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "电池信息"), 0) << "a desktop has no battery entry";
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "光驱信息"), 1);
}

TEST(CategoryRenderers, DeviceTablesFollowTheirRules) {
    FilledStores desktop("desktop.json");
    HardwareStores& stores = desktop.Stores();

    // Memory: the slot is the label, the date in brackets its own row; width and voltage only in reports.
    const CategoryView memory = RenderCategory(Category::Memory, stores);
    EXPECT_EQ(ValueOf(memory, "DIMM_A2"), "16 GB DDR4 3200MHz");
    EXPECT_EQ(ValueOf(memory, "制造日期"), "2021年第40周");
    EXPECT_EQ(ValueOf(memory, "模块位宽:"), "<none>");
    EXPECT_EQ(ValueOf(RenderCategory(Category::Memory, stores, RenderMode::Report), "模块位宽:"), "64 bits");
    EXPECT_TRUE(memory.logos.at(0).textIsKey);

    // Monitors: resolution with refresh rate; gamma only in reports.
    const CategoryView monitors = RenderCategory(Category::Monitors, stores);
    EXPECT_EQ(ValueOf(monitors, "分辨率"), "1920x1080 ( 刷新率: 60 Hz )");
    EXPECT_EQ(ValueOf(monitors, "Gamma"), "<none>");

    // Graphics: a name of two characters is not shown.
    TVideoCardTable cards = stores.VideoCardParams();
    cards[1].name.Set("AB");
    cards[1].memory.Set("1 GB");
    ASSERT_EQ(test::StoreRecord(stores, RecordType::VideoCards, cards), StoreOutcome::Accepted);
    const CategoryView graphics = RenderCategory(Category::Graphics, stores);
    const auto graphicsLabels = Labels(graphics);
    EXPECT_EQ(std::count(graphicsLabels.begin(), graphicsLabels.end(), "主显卡"), 1);
    EXPECT_EQ(ValueOf(graphics, "显卡"), "<none>");
    EXPECT_FALSE(graphics.rows.back().IsSeparator()) << "a list never ends in a separator";

    // Network: kind 2 adds no rows but asks for a logo; " / " splits the maker off.
    TNetCardTable netCards = stores.NetCardParams();
    netCards[1].kind = 2;
    netCards[1].name.Set("Odd adapter / Maker");
    ASSERT_EQ(test::StoreRecord(stores, RecordType::NetCards, netCards), StoreOutcome::Accepted);
    const CategoryView network = RenderCategory(Category::Network, stores);
    // Only the first card gives rows; the kind-2 card with its " / " maker suffix gives none.
    EXPECT_EQ(Labels(network), (std::vector<std::string>{"网卡", "制造商"}));
    EXPECT_EQ(ValueOf(network, "网卡"), "RTL8125 2.5GbE Controller");
    // Two logo requests: one from the first card and one from the kind-2 card.
    EXPECT_EQ(network.logos.size(), 2u);

    // Optical: a model code before the vendor name asks for no logo.
    TOpticalTable drives = stores.OpticalParams();
    // The second drive's product name now starts with a model code, so only one drive still asks
    // for a logo.
    drives[1].productName.Set("DVD-RW AD-7200S");
    ASSERT_EQ(test::StoreRecord(stores, RecordType::OpticalDrives, drives), StoreOutcome::Accepted);
    const CategoryView optical = RenderCategory(Category::Optical, stores);
    EXPECT_EQ(optical.logos.size(), 1u);
    EXPECT_EQ(ValueOf(optical, "刻录能力"), "DVD±R/CD-R");
}

TEST(CategoryRenderers, BatteryHealthAndOtherHardwareOfALaptop) {
    FilledStores laptop("laptop.json");
    HardwareStores& stores = laptop.Stores();
    // The name is padded and holds the word unknown in two letter cases. Both copies and the
    // padding are dropped, leaving the middle word.
    TBatteryParams batteryParams = stores.BatteryParams();
    batteryParams.productName.Set(" UnKnown SMP UNKNOWN ");
    ASSERT_EQ(test::StoreRecord(stores, RecordType::Battery, batteryParams), StoreOutcome::Accepted);
    const CategoryView battery = RenderCategory(Category::Battery, stores);
    EXPECT_EQ(ValueOf(battery, "产品"), "SMP");
    EXPECT_EQ(ValueOf(battery, "完全充电容量"), "50160 mWh");
    EXPECT_EQ(ValueOf(battery, "出厂设计容量"), "57000 mWh");
    // A design capacity of 0 removes its row instead of showing 0 mWh.
    batteryParams.designCapacity = 0;
    ASSERT_EQ(test::StoreRecord(stores, RecordType::Battery, batteryParams), StoreOutcome::Accepted);
    EXPECT_EQ(ValueOf(RenderCategory(Category::Battery, stores), "出厂设计容量"), "<none>");

    // Rendered after the zeroed design capacity was stored. The wear row still appears, while the
    // optical drive date row does not on this laptop without a drive.
    const CategoryView health = RenderCategory(Category::Health, stores);
    EXPECT_EQ(ValueOf(health, "电池损耗"), "12%") << "a battery adds its rows after a separator";
    EXPECT_EQ(ValueOf(health, "光驱制造日期"), "<none>");

    // The report form of other hardware: keyboard and mouse rows, an empty-label row, then the
    // camera.
    const CategoryView other = RenderCategory(Category::Other, stores, RenderMode::Report);
    EXPECT_EQ(Labels(other), (std::vector<std::string>{"键盘", "鼠标", "", "摄像头"}));
}

// A virtual machine: a summary, a network card and PCI functions, nothing else.
class BareMachine : public ::testing::Test {
protected:
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a
    // constructor. The sample has temperatures of 0 and a fan of -1, which the no-sensor report
    // test relies on. The summary gives the memory size that the memory category still shows.
    BareMachine() : m_stores(m_loop) {
        TSummaryParams summary{};
        summary.memory.Set("24 GB");
        summary.networkAdapter.Set("Virtio network device");
        EXPECT_EQ(test::StoreRecord(m_stores, RecordType::Summary, summary), StoreOutcome::Accepted);
        std::array<TPciDeviceParams, 2> pci{};
        pci[0].deviceName.Set("Virtio 1.0 block device");
        pci[0].vendorName.Set("Red Hat, Inc.");
        pci[1].deviceName.Set("Virtio 1.0 RNG");
        EXPECT_EQ(test::StoreRecord(m_stores, RecordType::PciDevices, pci), StoreOutcome::Accepted);
        TNetCardTable cards{};
        cards[0].name.Set("Virtio network device / Red Hat, Inc.");
        EXPECT_EQ(test::StoreRecord(m_stores, RecordType::NetCards, cards), StoreOutcome::Accepted);
        EXPECT_EQ(test::StoreSample(m_stores, {.cpu = 0, .graphics = 0, .disk = 0, .board = 0, .fan = -1}),
                  StoreOutcome::Accepted);
    }

    platform::MessageLoop m_loop;
    HardwareStores m_stores;
};

TEST_F(BareMachine, ACategoryWithNothingDetectedSaysWhatWasNotFound) {
    // Each category with no records renders one row naming what was not found. Memory still shows
    // the summary's size before its not-found module row.
    const struct {
        Category category;
        std::vector<CategoryRow> rows;
    } cases[] = {
        {Category::Health, {{"硬件健康", "未能读取硬盘使用时间和各硬件的制造日期"}}},
        {Category::Board, {{"主板", "未能读取主板信息"}}},
        {Category::Processor, {{"处理器", "未能读取处理器信息"}}},
        {Category::Memory, {{"内存", "24 GB"}, {"内存条", "未能读取内存条信息"}}},
        {Category::Disks, {{"硬盘", "未检测到硬盘"}}},
        {Category::Graphics, {{"显卡", "未检测到显卡"}}},
        {Category::Monitors, {{"显示器", "未检测到显示器"}}},
        {Category::Sound, {{"声卡", "未检测到声卡"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RenderCategory(c.category, m_stores).rows, c.rows) << static_cast<int>(c.category);
    }
    EXPECT_TRUE(RenderCategory(Category::PowerEstimate, m_stores).rows.empty()) << "the estimate has its own view";
}

TEST_F(BareMachine, OtherHardwareListsThePciFunctionsOnThePage) {
    const CategoryView page = RenderCategory(Category::Other, m_stores);
    // On the page the PCI functions follow an empty row, each with its vendor in brackets when one
    // is known; the second function has none.
    EXPECT_EQ(page.rows, (std::vector<CategoryRow>{{"键盘和鼠标", "未检测到"},
                                                   {},
                                                   {"PCI设备", "Virtio 1.0 block device (Red Hat, Inc.)"},
                                                   {"PCI设备", "Virtio 1.0 RNG"}}));
    // The report has a section of its own for them.
    EXPECT_EQ(RenderCategory(Category::Other, m_stores, RenderMode::Report).rows,
              (std::vector<CategoryRow>{{"键盘和鼠标", "未检测到"}}));
}

TEST_F(BareMachine, TheNetworkCardShowsWhatTheSystemReportsOfIt) {
    platform::NetworkInterface eth0;
    eth0.name = "eth0";
    eth0.macAddress = "02:FC:00:00:00:01";
    eth0.up = true;
    eth0.speedMbps = 1000;
    eth0.ipv4 = {"172.16.0.2"};
    eth0.ipv6 = {"fe80::fc:ff:fe00:1", "2001:db8::2"};
    // With one system interface beside the one adapter, its facts join the adapter rows. They are
    // the maker split off the name, the MAC, the IPv4 list, the IPv6 addresses joined by ", ", and
    // the state with the link speed in brackets.
    const CategoryView matched = RenderCategory(Category::Network, m_stores, RenderMode::Page, {{eth0}});
    EXPECT_EQ(matched.rows, (std::vector<CategoryRow>{{"网卡", "Virtio network device"},
                                                      {"制造商", "Red Hat, Inc."},
                                                      {"MAC地址", "02:FC:00:00:00:01"},
                                                      {"IP地址", "172.16.0.2"},
                                                      {"IPv6地址", "fe80::fc:ff:fe00:1, 2001:db8::2"},
                                                      {"连接状态", "已连接 (1000 Mbps)"}}));

    // Two system cards for one adapter of the service: listed by their own names.
    platform::NetworkInterface wlan0;
    wlan0.name = "wlan0";
    wlan0.wireless = true;
    // The second interface is wireless and has no address, speed or up flag set.
    const CategoryView unmatched = RenderCategory(Category::Network, m_stores, RenderMode::Page, {{eth0, wlan0}});
    EXPECT_EQ(ValueOf(unmatched, "网卡"), "Virtio network device");
    EXPECT_EQ(ValueOf(unmatched, "网络接口"), "eth0");
    EXPECT_EQ(ValueOf(unmatched, "无线网络接口"), "wlan0");
    // The list still ends with a state row, here the not-connected one.
    EXPECT_EQ(unmatched.rows.back(), (CategoryRow{"连接状态", "未连接"}));

    // Without the system's facts the adapter alone.
    EXPECT_EQ(Labels(RenderCategory(Category::Network, m_stores)), (std::vector<std::string>{"网卡", "制造商"}));
}

TEST_F(BareMachine, TheReportSaysNoTemperatureSensorWasFound) {
    // The header facts go in as three strings; only the stores decide the sensor rows checked
    // here.
    const auto lines = DetailReportLines(m_stores, {"1.0.0.1", "2026-12-13 08:00:00", "https://tessel.example"});
    // The no-sensor row is searched only from the sensor header on, so it must appear in or after
    // that section. It follows from the fixture's zero temperatures and fan of -1.
    const auto sensors = std::find(lines.begin(), lines.end(), ReportHeader("传感器"));
    ASSERT_NE(sensors, lines.end());
    EXPECT_NE(std::find(sensors, lines.end(), ReportRow("温度:", "未检测到温度传感器")), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), ReportRow("内存条", "未能读取内存条信息")), lines.end());
}

TEST(CategoryRenderers, VendorStripSuppressesConsecutiveRepeatsAndHasFourSlots) {
    // The lookup's three functions here: the key is the text up to its first space, the picture
    // address is built from the key, and every key except "Nologo" has a picture.
    const VendorLookup lookup{
        [](std::string_view text) { return std::string(text.substr(0, text.find(' '))); },
        [](std::string_view key) { return "http://" + std::string(key) + ".example"; },
        [](std::string_view key) { return key != "Nologo"; },
    };
    const std::vector<VendorLogoRequest> requests{
        {"WD one", "硬盘品牌", false},   {"WD two", "硬盘品牌", false},   {"Kingston", "内存品牌", true},
        {"WD three", "硬盘品牌", false}, {"Nologo x", "声卡品牌", false}, {"Intel x", "网卡品牌", false},
        {"Dell x", "显示器品牌", false}, {"Acer x", "显示器品牌", false},
    };
    // Trace: "WD one" takes slot 1. "WD two" has the same key as the request before and is
    // dropped. Kingston takes slot 2, and "WD three" takes slot 3 because Kingston came between.
    // Nologo has no picture and takes no slot, Intel takes slot 4, and the two monitor requests
    // find no slot left.
    const auto slots = PlaceVendorLogos(requests, lookup);
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots[0], (LogoSlot{1, "WD", "http://WD.example", "硬盘品牌"}));
    EXPECT_EQ(slots[1].key, "Kingston");
    EXPECT_EQ(slots[2].key, "WD") << "only consecutive repeats are suppressed";
    EXPECT_EQ(slots[3], (LogoSlot{4, "Intel", "http://Intel.example", "网卡品牌"})) << "no picture: no slot";
}

TEST(CategoryRenderers, DetailReportOfADesktop) {
    FilledStores desktop("desktop.json");
    const auto lines =
        DetailReportLines(desktop.Stores(), {"1.0.0.1", "2026-12-13 08:00:00", "https://tessel.example"});
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // The first line is the program name alone; the rows below follow ReportRow's layout, with
    // labels padded to one column.
    EXPECT_EQ(lines.at(0), "Tessel");
    EXPECT_TRUE(has("  软件:             Tessel 1.0.0.1"));
    EXPECT_TRUE(has(ReportHeader("处理器")));
    EXPECT_TRUE(has("  处理器            AMD Ryzen 7 5800X 8-Core Processor"));
    EXPECT_TRUE(has("  设备ID            73FFh"));
    EXPECT_TRUE(has("  CPU温度:          48 ℃"));
    EXPECT_TRUE(has("  主板温度:         36 ℃"));
    EXPECT_TRUE(has("  风扇转速:         1120 RPM"));
    // A desktop without a battery gets no battery section, and its temperature readings keep the
    // no-sensor row out.
    EXPECT_FALSE(has(ReportHeader("电池"))) << "no battery, no battery section";
    EXPECT_FALSE(has(ReportRow("温度:", "未检测到温度传感器")));
    // A line is blank when it is empty or holds only spaces; find_first_not_of returns npos for
    // both. The loop checks that no two such lines stand next to each other.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const bool blank = lines[i].find_first_not_of(' ') == std::string::npos;
        const bool previousBlank = lines[i - 1].find_first_not_of(' ') == std::string::npos;
        EXPECT_FALSE(blank && previousBlank) << "blank lines are folded, line " << i;
    }
}

}  // namespace
}  // namespace tessel
