/*
 * Turns the hardware stores into labelled rows for each information category, and into the
 * plain-text detail report. RenderCategory picks one builder per category, which appends rows and
 * vendor-logo requests to a ViewBuilder. A category that yields nothing but separators is replaced
 * by a fixed "not detected" text, and trailing separators are dropped. Report mode adds a few
 * rows, and the other-hardware category stops before PCI and USB, which DetailReportLines writes
 * in sections of its own. PlaceVendorLogos later turns the logo requests into at most four
 * numbered slots.
 */
#include "hardware/CategoryRenderers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/TextCodec.h"
#include "hardware/ReportText.h"

namespace tessel {
namespace {

// The BIOS field carries its date after exactly this text (two blanks, slash, two blanks, label).
// Board splits there, and a field without it stays whole.
constexpr std::string_view kBiosDateSeparator = "  /  制造日期: ";

// Characters of UTF-8 text (continuation bytes are not counted).
std::size_t CharacterCount(std::string_view text) {
    // A byte counts unless its top two bits are 10, which marks a UTF-8 continuation byte. So a
    // three-byte Chinese character counts once, and "AB" counts twice.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Every "UnKnown", in any letter case, taken out.
std::string WithoutUnknown(std::string text) {
    constexpr std::string_view kWord = "unknown";
    // `at` does not advance after an erase, so a word directly following ("UnknownUNKNOWN") is
    // caught at the same position. Only the text's bytes are lower-cased; the word is already
    // lower case.
    for (std::size_t at = 0; at + kWord.size() <= text.size();) {
        const bool match =
            std::equal(kWord.begin(), kWord.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                       [](char word, char c) { return word == std::tolower(static_cast<unsigned char>(c)); });
        if (match) {
            text.erase(at, kWord.size());
        } else {
            ++at;
        }
    }
    return text;
}

// Collects one category's rows and logo requests into a CategoryView. Finish moves the view out,
// so each builder yields a single result.
class ViewBuilder {
public:
    explicit ViewBuilder(RenderMode mode) : m_mode(mode) {}

    template <std::size_t N>
    void Row(std::string_view label, const FixedText<N>& field) {
        if (field.Present()) Row(label, field.Text());
    }
    void Row(std::string_view label, std::string value) {
        m_view.rows.push_back({std::string(label), std::move(value)});
    }
    // A default-constructed row serves as a separator, which Empty and Finish recognise through
    // IsSeparator.
    void Separator() { m_view.rows.push_back({}); }
    void Clear() { m_view.rows.clear(); }
    void Logo(std::string text, std::string_view caption, bool textIsKey = false) {
        m_view.logos.push_back({std::move(text), std::string(caption), textIsKey});
    }
    bool Report() const { return m_mode == RenderMode::Report; }
    /// No row but separators.
    bool Empty() const {
        // all_of over no rows is true, so a view with no rows at all also counts as empty and gets
        // the "not detected" text.
        return std::all_of(m_view.rows.begin(), m_view.rows.end(),
                           [](const CategoryRow& row) { return row.IsSeparator(); });
    }

    CategoryView Finish() {
        while (!m_view.rows.empty() && m_view.rows.back().IsSeparator()) m_view.rows.pop_back();
        return std::move(m_view);
    }

private:
    RenderMode m_mode;
    CategoryView m_view;
};

// The operating system row shows its supplement in " ( … )" only when the system text itself is
// present. A supplement alone is not shown.
void Summary(ViewBuilder& view, const TSummaryParams& summary) {
    view.Row("电脑型号", summary.computerModel);
    if (summary.operatingSystem.Present()) {
        std::string os = summary.operatingSystem.Text();
        if (summary.operatingSystemSupplement.Present()) os += " ( " + summary.operatingSystemSupplement.Text() + " )";
        view.Row("操作系统", std::move(os));
    }
    view.Separator();
    view.Row("处理器", summary.processor);
    // The motherboard row shows BoardText, which appends the chipset in brackets when there is
    // one.
    if (summary.motherboard.Present()) view.Row("主板", BoardText(summary));
    view.Row("内存", summary.memory);
    view.Row("主硬盘", summary.mainDisk);
    view.Row("显卡", summary.graphicsCard);
    view.Row("显示器", summary.monitor);
    view.Row("光驱", summary.opticalDrive);
    view.Row("声卡", summary.soundDevice);
    view.Row("网卡", summary.networkAdapter);
}

void Board(ViewBuilder& view, const HardwareStores& stores) {
    const TMotherboardParams& board = stores.MotherboardParams();
    if (board.model.Present()) {
        view.Row("主板型号", board.model.Text());
        view.Logo(board.model.Text(), "主板品牌");
    }
    view.Row("芯片组", board.chipset);
    view.Row("序列号", board.serialNumber);
    for (const std::string& name : stores.OnboardDeviceNames()) {
        if (!name.empty()) view.Row("板载设备", name);
    }
    if (board.bios.Present()) {
        const std::string bios = board.bios.Text();
        // Example: "V1.2  /  制造日期: X" gives a BIOS row "V1.2" and a 制造日期 row "X". If nothing comes
        // before the separator, the whole text is kept as the BIOS row. An empty date adds no date
        // row.
        const auto split = bios.find(kBiosDateSeparator);
        if (split == std::string::npos) {
            view.Row("BIOS", bios);
        } else {
            const std::string before = bios.substr(0, split);
            const std::string date = bios.substr(split + kBiosDateSeparator.size());
            view.Row("BIOS", before.empty() ? bios : before);
            if (!date.empty()) view.Row("制造日期", date);
        }
    }
    view.Row("BIOS大小", board.biosSize);
}

void Processor(ViewBuilder& view, const TCpuParams& cpu) {
    // Returning with no rows lets RenderCategory put its "not read" text in their place.
    if (!cpu.name.Present() && cpu.coreClock <= 0 && cpu.coreCount <= 0) return;  // nothing was read
    if (cpu.name.Present()) {
        view.Row("处理器", cpu.name.Text());
        view.Logo(cpu.name.Text(), "处理器品牌");
    }
    view.Row("速度", ProcessorSpeedText(cpu));
    const std::int32_t cores = cpu.coreCount;
    const std::int32_t threads = cpu.threadCount;
    if (cores > 0) {
        // With 4 cores and 8 threads the row reads "核心数: 4 / 线程数: 8". With 4 cores and 2 threads,
        // or no thread count, only 核心数 4 is shown. With no core count, neither row appears.
        if (threads <= 0 || threads < cores) {
            view.Row("核心数", std::to_string(cores));
        } else {
            view.Row("处理器数量", "核心数: " + std::to_string(cores) + " / 线程数: " + std::to_string(threads));
        }
    }
    view.Row("核心代号", cpu.codeName);
    view.Row("生产工艺", cpu.process);
    view.Row("插槽/插座", cpu.socket);
    view.Row("一级数据缓存", cpu.level1DataCache);
    view.Row("一级代码缓存", cpu.level1CodeCache);
    if (cpu.level2Cache.Present()) {
        std::string level2 = cpu.level2Cache.Text();
        // The speed joins the size in brackets, unless the speed reads just " MHz" with no figure
        // before it.
        if (cpu.level2CacheSpeed.Present() && cpu.level2CacheSpeed.Text() != " MHz") {
            level2 += " (速度: " + cpu.level2CacheSpeed.Text() + ")";
        }
        view.Row("二级缓存", std::move(level2));
    }
    view.Row("三级缓存", cpu.level3Cache);
    view.Row("特征", cpu.features);
}

void Disks(ViewBuilder& view, const THarddiskTable& disks) {
    // Each disk's block ends with a separator, and Finish removes the last one.
    for (const THarddiskParams& disk : disks) {
        if (disk.productName.Present()) {
            view.Row("产品", disk.productName.Text());
            view.Logo(disk.productName.Text(), "硬盘品牌");
        }
        view.Row("大小", disk.capacity);
        view.Row("转速", disk.rotationSpeed);
        view.Row("缓存", disk.cacheSize);
        view.Row("硬盘已使用", disk.powerOnTime);
        view.Row("固件", disk.firmware);
        view.Row("接口", disk.interfaceType);
        view.Row("数据传输率", disk.transferRate);
        view.Row("特征", disk.features);
        view.Separator();
    }
}

void Memory(ViewBuilder& view, const TMemoryTable& modules) {
    for (const TMemoryParams& module : modules) {
        if (module.slotName.Present() && module.description.Present()) {
            const std::string description = module.description.Text();
            const auto open = description.find(" (");
            // Example: "X (Y) Z" gives a slot row "X" and a 制造日期 row "Y Z". Only the first ')'
            // after the " (" is removed, and everything after it stays in the date. The ')' lies
            // at least two bytes past `open`, so it falls inside `date`.
            if (open != std::string::npos && description.find(')', open) != std::string::npos) {
                std::string date = description.substr(open + 2);
                date.erase(date.find(')'), 1);
                view.Row(module.slotName.Text(), description.substr(0, open));
                if (!date.empty()) view.Row("制造日期", date);
            } else {
                view.Row(module.slotName.Text(), description);
            }
        }
        // The brand is passed as the key itself (textIsKey), so PlaceVendorLogos uses it without
        // asking the lookup's keyOf.
        if (module.brand.Present()) view.Logo(module.brand.Text(), "内存品牌", true);
        view.Row("型号", module.partNumber);
        view.Row("序列号:", module.serialNumber);
        // Width and voltage appear only in the text report, not on the page.
        if (view.Report()) {
            view.Row("模块位宽:", module.width);
            view.Row("模块电压:", module.voltage);
        }
        view.Separator();
    }
}

void Graphics(ViewBuilder& view, const TVideoCardTable& cards) {
    for (const TVideoCardParams& card : cards) {
        const std::string name = card.name.Text();
        // A card whose name has two characters or fewer, including an empty name, is skipped
        // together with all its rows and logos.
        if (CharacterCount(name) <= 2) continue;
        // Only a primary value of exactly 1 labels the card as the main one.
        view.Row(card.primary == 1 ? "主显卡" : "显卡", name);
        if (card.chip.Present()) view.Logo(card.chip.Text(), "显卡芯片");
        view.Row("显存", card.memory);
        view.Row("频率", card.clock);
        if (card.manufacturer.Present()) {
            view.Row("制造商", card.manufacturer.Text());
            view.Logo(card.manufacturer.Text(), "显卡品牌");
        }
        view.Row("BIOS版本", card.biosVersion);
        view.Row("BIOS日期", card.biosDate);
        view.Row("驱动版本", card.driverVersion);
        view.Row("驱动日期", card.driverDate);
        view.Separator();
    }
}

void Monitors(ViewBuilder& view, const TMonitorTable& monitors) {
    for (const TMonitorParams& monitor : monitors) {
        if (monitor.productName.Present()) {
            view.Row("产品", monitor.productName.Text());
            view.Logo(monitor.productName.Text(), "显示器品牌");
        }
        view.Row("固件日期", monitor.firmwareDate);
        view.Row("屏幕尺寸", monitor.screenSize);
        view.Row("显示比例", monitor.aspectRatio);
        if (monitor.resolution.Present()) {
            std::string resolution = monitor.resolution.Text();
            if (monitor.refreshRate.Present()) resolution += " ( 刷新率: " + monitor.refreshRate.Text() + " )";
            view.Row("分辨率", std::move(resolution));
        }
        view.Row("最大分辨率", monitor.maximumResolution);
        if (view.Report()) {
            view.Row("Gamma", monitor.gamma);
            view.Row("电源管理", monitor.powerManagement);
        }
        view.Separator();
    }
}

void OpticalDrives(ViewBuilder& view, const TOpticalTable& drives) {
    for (const TOpticalParams& drive : drives) {
        if (drive.productName.Present()) {
            const std::string product = drive.productName.Text();
            view.Row("产品", product);
            // A model code written before the vendor name ("DVD-RW AD-7200S ...") names no vendor.
            const auto dash = product.find('-');
            const auto blank = product.find(' ');
            // In "DVD-RW AD-7200S" the dash (3) comes before the first blank (6), so no logo is
            // requested. In "ATAPI DVD-RW" the blank (5) comes first, so it is.
            const bool codeFirst = dash != std::string::npos && blank != std::string::npos && blank > dash;
            if (!codeFirst) view.Logo(product, "光驱品牌");
        }
        if (drive.capabilityLabel.Present() && drive.capabilityValue.Present()) {
            view.Row(drive.capabilityLabel.Text(), drive.capabilityValue.Text());
        }
        view.Separator();
    }
}

// The system's own facts of a card: address, IP addresses and link.
void InterfaceRows(ViewBuilder& view, const platform::NetworkInterface& card) {
    const auto joined = [](const std::vector<std::string>& list) {
        std::string text;
        // The list is joined with ", "; "a" and "b" become "a, b".
        for (const auto& item : list) text += (text.empty() ? "" : ", ") + item;
        return text;
    };
    if (!card.macAddress.empty()) view.Row("MAC地址", card.macAddress);
    if (!card.ipv4.empty()) view.Row("IP地址", joined(card.ipv4));
    if (!card.ipv6.empty()) view.Row("IPv6地址", joined(card.ipv6));
    std::string link = card.up ? "已连接" : "未连接";
    // The speed in Mbps is shown only when the link is up and a speed is known.
    if (card.up && card.speedMbps) link += " (" + std::to_string(*card.speedMbps) + " Mbps)";
    view.Row("连接状态", std::move(link));
}

void NetworkAdapters(ViewBuilder& view, const TNetCardTable& adapters,
                     const std::vector<platform::NetworkInterface>& cards) {
    constexpr std::string_view kVendorSeparator = " / ";
    // Only adapters with a name are counted, matching those the loop below steps through.
    const auto listed = static_cast<std::size_t>(std::count_if(
        adapters.begin(), adapters.end(), [](const TNetCardParams& adapter) { return adapter.name.Present(); }));
    // The service and the system list the cards in the same order; when they disagree on the
    // number, the system's cards are listed on their own, by name.
    const bool matched = listed == cards.size();
    // `index` advances for every named adapter, whatever its kind, so cards[index] pairs by
    // position with the count behind `matched`.
    std::size_t index = 0;
    for (const TNetCardParams& adapter : adapters) {
        if (!adapter.name.Present()) continue;
        const std::string text = adapter.name.Text();
        const std::int32_t kind = adapter.kind;
        // Adapters of other kinds get no rows here, but they still request a logo below.
        if (kind == 0 || kind == kWirelessNetCard) {
            const auto split = text.find(kVendorSeparator);
            // Example: "Card / Maker" gives a 网卡 row "Card" and a 制造商 row "Maker". Without " / ",
            // the whole text is the name.
            view.Row(kind == 0 ? "网卡" : "无线网卡", text.substr(0, split));
            if (split != std::string::npos) view.Row("制造商", text.substr(split + kVendorSeparator.size()));
            if (matched) InterfaceRows(view, cards[index]);
            view.Separator();
        }
        view.Logo(text, "网卡品牌");
        ++index;
    }
    // When the counts agree, each card's facts were already shown inline with its adapter.
    if (matched) return;
    for (const platform::NetworkInterface& card : cards) {
        view.Row(card.wireless ? "无线网络接口" : "网络接口", card.name);
        InterfaceRows(view, card);
        view.Separator();
    }
}

void SoundDevices(ViewBuilder& view, const TSoundCardTable& devices) {
    for (const TSoundCardParams& device : devices) {
        if (!device.name.Present()) continue;
        view.Row("声卡", device.name.Text());
        view.Logo(device.name.Text(), "声卡品牌");
    }
}

void Battery(ViewBuilder& view, const TBatteryParams& battery) {
    if (battery.productName.Present()) {
        // "  Foo UNKNOWN " becomes "Foo": the word is removed first, then the blanks around what
        // remains are trimmed.
        const std::string product = std::string(TrimWhitespace(WithoutUnknown(battery.productName.Text())));
        view.Row("产品", product);
        view.Logo(product, "电池品牌");
    }
    view.Row("电池损耗", battery.wearLevel);
    // A capacity is shown only when positive, as its figure followed by " mWh".
    if (battery.fullChargeCapacity > 0) view.Row("完全充电容量", std::to_string(battery.fullChargeCapacity) + " mWh");
    if (battery.designCapacity > 0) view.Row("出厂设计容量", std::to_string(battery.designCapacity) + " mWh");
    if (battery.identifier.Present()) view.Row("ID", std::string(TrimWhitespace(battery.identifier.Text())));
}

void OtherHardware(ViewBuilder& view, const HardwareStores& stores) {
    for (const TInputDeviceParams& device : stores.InputDeviceParams()) {
        if (device.keyboardName.Present()) {
            view.Row("键盘", device.keyboardName.Text());
        } else {
            view.Row("鼠标", device.mouseName);
        }
    }
    // At this point only keyboard and mouse rows can be in the view. An input entry with neither
    // name present adds no row, so Empty here means no input device was named.
    if (view.Empty()) view.Row("键盘和鼠标", "未检测到");
    for (const TCameraParams& camera : stores.CameraParams()) {
        if (!camera.name.Present()) continue;
        // A separator comes before each camera, keeping it apart from the input rows or the
        // previous camera.
        view.Separator();
        view.Row("摄像头", camera.name.Text());
        view.Logo(camera.name.Text(), "摄像头品牌");
    }
    // From here on the page also lists PCI and USB devices; the report has its own sections for
    // them.
    if (view.Report()) return;  // the report lists the devices in sections of their own
    view.Separator();
    for (const TPciDeviceParams& device : stores.PciDeviceList()) {
        if (!device.deviceName.Present()) continue;
        std::string name = device.deviceName.Text();
        if (device.vendorName.Present()) name += " (" + device.vendorName.Text() + ")";
        view.Row("PCI设备", std::move(name));
    }
    for (const TUsbDeviceParams& device : stores.UsbDeviceList()) {
        if (device.description.Present()) view.Row("USB设备", device.description.Text());
    }
}

// The rows of a category in which nothing was detected.
void NothingDetected(ViewBuilder& view, Category category, const HardwareStores& stores) {
    struct Missing {
        Category category;
        std::string_view label;
        std::string_view text;
    };
    // Summary, Other and PowerEstimate have no entry, so an empty view of those stays empty and
    // Finish returns no rows.
    static constexpr Missing kMissing[] = {
        {Category::Health, "硬件健康", "未能读取硬盘使用时间和各硬件的制造日期"},
        {Category::Board, "主板", "未能读取主板信息"},
        {Category::Processor, "处理器", "未能读取处理器信息"},
        {Category::Memory, "内存条", "未能读取内存条信息"},
        {Category::Disks, "硬盘", "未检测到硬盘"},
        {Category::Graphics, "显卡", "未检测到显卡"},
        {Category::Monitors, "显示器", "未检测到显示器"},
        {Category::Optical, "光驱", "未检测到光驱"},
        {Category::Network, "网卡", "未检测到网卡"},
        {Category::Sound, "声卡", "未检测到声卡"},
        {Category::Battery, "电池", "未检测到电池"},
    };
    // The size the summary found stays in view when the modules cannot be read.
    if (category == Category::Memory) view.Row("内存", stores.SummaryParams().memory);
    // Memory therefore shows the summary's size row first, then its "not read" row.
    for (const Missing& missing : kMissing) {
        if (missing.category == category) view.Row(missing.label, std::string(missing.text));
    }
}

void Health(ViewBuilder& view, const HardwareStores& stores) {
    const THealthParams& health = stores.HealthParams();
    view.Row("硬盘已使用", health.diskPowerOnTime);
    view.Row("内存制造日期", health.memoryDate);
    view.Row("主板BIOS日期", health.boardBiosDate);
    view.Row("显卡BIOS日期", health.graphicsBiosDate);
    view.Row("显示器固件日期", health.monitorDate);
    view.Row("光驱制造日期", health.opticalDate);
    view.Row("系统安装日期", health.systemInstallDate);
    // The battery rows follow only when the summary says a battery is present.
    if (stores.SummaryParams().batteryPresent != 0) {
        view.Separator();
        view.Row("电池损耗", health.batteryWearLevel);
        view.Row("当前容量", health.batteryFullCapacity);
        view.Row("设计容量", health.batteryDesignCapacity);
    }
}

void AddSection(std::vector<std::string>& lines, std::string_view title, const std::vector<CategoryRow>& rows) {
    // Each section is laid out as a header, an empty line, and the rows with separators as empty
    // lines. It closes with a line holding a single blank, which differs from the empty lines.
    lines.push_back(ReportHeader(title));
    lines.emplace_back();
    for (const CategoryRow& row : rows)
        lines.push_back(row.IsSeparator() ? std::string() : ReportRow(row.label, row.value));
    lines.emplace_back(" ");
}

}  // namespace

const std::vector<CategoryEntry>& AllCategories() {
    static const std::vector<CategoryEntry> kCategories{
        {"电脑概览", Category::Summary},  {"硬件健康", Category::Health},        {"处理器信息", Category::Processor},
        {"主板信息", Category::Board},    {"内存信息", Category::Memory},        {"硬盘信息", Category::Disks},
        {"显卡信息", Category::Graphics}, {"显示器信息", Category::Monitors},    {"光驱信息", Category::Optical},
        {"网卡信息", Category::Network},  {"声卡信息", Category::Sound},         {"电池信息", Category::Battery},
        {"其他硬件", Category::Other},    {"功耗估算", Category::PowerEstimate},
    };
    return kCategories;
}

// Only optical drive, sound, network and battery can be hidden, and only when the summary lacks
// them. Every other category is always listed, in AllCategories order.
std::vector<CategoryEntry> CategoriesShown(const TSummaryParams& summary) {
    std::vector<CategoryEntry> shown;
    for (const CategoryEntry& entry : AllCategories()) {
        if (entry.index == Category::Optical && !summary.opticalDrive.Present()) continue;
        if (entry.index == Category::Sound && !summary.soundDevice.Present()) continue;
        if (entry.index == Category::Network && !summary.networkAdapter.Present()) continue;
        if (entry.index == Category::Battery && summary.batteryPresent == 0) continue;
        shown.push_back(entry);
    }
    return shown;
}

std::string ProcessorSpeedText(const TCpuParams& cpu) {
    const std::int32_t clock = cpu.coreClock;
    std::string text;
    // Examples: 1000 gives "1000 MHz", and 2400 gives "2.40 GHz" through "%4.2f". A clock of 0 or
    // below also takes the MHz branch.
    if (clock <= 1000) {
        text = std::to_string(clock) + " MHz";
    } else {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%*.*f", 4, 2, clock / 1000.0);
        text = std::string(buffer) + " GHz";
    }
    // Example: with a base clock of 200 and a multiplier of 12 the text reads "2.40 GHz (200 MHz x
    // 12)". Either part may appear alone inside the brackets.
    if (cpu.baseClock.Present() || cpu.multiplier.Present()) {
        text += " (";
        if (cpu.baseClock.Present()) text += cpu.baseClock.Text() + " MHz";
        if (cpu.multiplier.Present()) text += " x " + cpu.multiplier.Text();
        text += ")";
    }
    // The front-side bus takes precedence; HyperTransport is shown only when there is no bus
    // figure.
    if (cpu.frontSideBus.Present()) {
        text += " / 前端总线: " + cpu.frontSideBus.Text() + " MHz";
    } else if (cpu.hyperTransport.Present()) {
        text += " / HyperTransport: " + cpu.hyperTransport.Text() + " MHz";
    }
    return text;
}

std::string BoardText(const TSummaryParams& summary) {
    std::string board = summary.motherboard.Text();
    if (summary.chipset.Present()) board += " (" + summary.chipset.Text() + ")";
    return board;
}

CategoryView RenderCategory(Category category, const HardwareStores& stores, RenderMode mode,
                            const LocalHardwareFacts& local) {
    ViewBuilder view(mode);
    switch (category) {
        case Category::Summary:
            Summary(view, stores.SummaryParams());
            break;
        case Category::Board:
            Board(view, stores);
            break;
        case Category::Processor:
            Processor(view, stores.CpuParams());
            break;
        case Category::Disks:
            Disks(view, stores.HarddiskParams());
            break;
        case Category::Memory:
            Memory(view, stores.MemoryParams());
            break;
        case Category::Graphics:
            Graphics(view, stores.VideoCardParams());
            break;
        case Category::Monitors:
            Monitors(view, stores.MonitorParams());
            break;
        case Category::Optical:
            OpticalDrives(view, stores.OpticalParams());
            break;
        case Category::Network:
            NetworkAdapters(view, stores.NetCardParams(), local.networkInterfaces);
            break;
        case Category::Sound:
            SoundDevices(view, stores.SoundCardParams());
            break;
        case Category::Battery:
            Battery(view, stores.BatteryParams());
            break;
        case Category::Other:
            OtherHardware(view, stores);
            break;
        case Category::Health:
            Health(view, stores);
            break;
        case Category::PowerEstimate:
            break;
    }
    // Clear also drops the separators before the "not detected" rows go in, so none are left above
    // them.
    if (view.Empty()) {
        view.Clear();
        NothingDetected(view, category, stores);
    }
    return view.Finish();
}

std::vector<LogoSlot> PlaceVendorLogos(const std::vector<VendorLogoRequest>& requests, const VendorLookup& lookup) {
    // Slots are numbered 1 to 4. Once four are placed, the remaining requests are still walked but
    // none are placed.
    constexpr int kSlots = 4;
    std::vector<LogoSlot> placed;
    std::string lastKey;
    int slot = 1;
    for (const VendorLogoRequest& request : requests) {
        const std::string key = request.textIsKey ? request.text : lookup.keyOf(request.text);
        // Only consecutive repeats are skipped: keys A, B, A place A twice. A key without a
        // picture still becomes lastKey, so an identical key right after it is skipped too.
        if (key.empty() || key == lastKey) continue;
        lastKey = key;
        if (slot > kSlots || !lookup.hasPicture(key)) continue;
        placed.push_back({slot, key, lookup.addressOf(key), request.kindCaption});
        ++slot;
    }
    return placed;
}

std::vector<std::string> DetailReportLines(const HardwareStores& stores, const ReportHeaderFacts& facts,
                                           const LocalHardwareFacts& local) {
    std::vector<std::string> lines{"Tessel",
                                   "",
                                   ReportRow("软件:", "Tessel " + facts.programVersion),
                                   ReportRow("时间:", facts.timestamp),
                                   ReportRow("网站:", facts.website),
                                   ""};
    // Each section is rendered in Report mode, so an empty category prints its "not detected" rows
    // in the report.
    const auto rows = [&](Category category) {
        return RenderCategory(category, stores, RenderMode::Report, local).rows;
    };
    // The report has its own section order. Health, Other and PowerEstimate are not in this list;
    // battery follows only when present, and Other comes after the PCI and USB lists.
    const std::pair<std::string_view, Category> sections[] = {
        {"概览", Category::Summary},    {"主板", Category::Board},   {"处理器", Category::Processor},
        {"硬盘", Category::Disks},      {"内存", Category::Memory},  {"显卡", Category::Graphics},
        {"显示器", Category::Monitors}, {"光驱", Category::Optical}, {"声卡", Category::Sound},
        {"网卡", Category::Network},
    };
    for (const auto& [title, category] : sections) AddSection(lines, title, rows(category));
    if (stores.SummaryParams().batteryPresent != 0) AddSection(lines, "电池", rows(Category::Battery));

    lines.push_back(ReportHeader("PCI设备"));
    for (const TPciDeviceParams& device : stores.PciDeviceList()) {
        lines.emplace_back();
        const auto row = [&](std::string_view label, std::string value) { lines.push_back(ReportRow(label, value)); };
        if (device.deviceName.Present()) row("设备", device.deviceName.Text());
        // The IDs get an "h" suffix, marking them as hexadecimal figures.
        if (device.deviceId.Present()) row("设备ID", device.deviceId.Text() + "h");
        if (device.vendorName.Present()) row("制造商", device.vendorName.Text());
        if (device.vendorId.Present()) row("制造商ID", device.vendorId.Text() + "h");
        if (device.deviceClass.Present()) row("类别", device.deviceClass.Text());
        if (device.subsystemVendorName.Present()) row("子系统制造商", device.subsystemVendorName.Text());
        if (device.subsystemId.Present()) row("子系统ID", device.subsystemId.Text() + "h");
    }
    lines.emplace_back(" ");

    lines.push_back(ReportHeader("USB设备"));
    for (const TUsbDeviceParams& device : stores.UsbDeviceList()) {
        lines.emplace_back();
        const auto row = [&](std::string_view label, const Text101& field) {
            if (field.Present()) lines.push_back(ReportRow(label, field.Text()));
        };
        // The description row is always written, with "未识别" when it is absent. The other USB rows
        // appear only when present.
        lines.push_back(ReportRow("描述", device.description.Present() ? device.description.Text() : "未识别"));
        row("制造商ID", device.vendorId);
        row("产品ID", device.productId);
        row("类别", device.deviceClass);
        row("设备", device.deviceName);
        row("Serial", device.serialNumber);
        row("版本", device.version);
    }
    lines.emplace_back(" ");

    AddSection(lines, "其他", rows(Category::Other));

    lines.push_back(ReportHeader("传感器"));
    lines.emplace_back();
    if (stores.SummaryParams().computerName.Present()) {
        lines.push_back(ReportRow("名称:", stores.SummaryParams().computerName.Text()));
    }
    const SensorSnapshot& sensors = *stores.Snapshot();
    const auto& values = sensors.values;
    bool anyTemperature = false;
    // The loop walks the sensor slots from CpuTemperature to BoardOrBattery inclusive. Breaking at
    // BoardOrBattery stops only that final slot.
    for (std::size_t index = SensorIndex::CpuTemperature; index <= SensorIndex::BoardOrBattery; ++index) {
        // The shared value is the board's or the battery's only once a sample said which.
        if (index == SensorIndex::BoardOrBattery && sensors.boardOrBatteryMode == BoardOrBatteryMode::NoSample) break;
        std::string_view label = sensors.Descriptor(index).statusLine;
        label.remove_suffix(1);  // "CPU温度:" without the blank the status line has
        // Only positive readings are reported. When none is, the single "温度:" row below says no
        // sensor was found.
        if (values[index] > 0) {
            lines.push_back(ReportRow(label, std::to_string(values[index]) + " ℃"));
            anyTemperature = true;
        }
    }
    if (!anyTemperature) lines.push_back(ReportRow("温度:", "未检测到温度传感器"));
    // The fan speed is written only when positive, in RPM; there is no row when it is zero.
    if (values[SensorIndex::CpuFan] > 0) {
        lines.push_back(ReportRow("风扇转速:", std::to_string(values[SensorIndex::CpuFan]) + " RPM"));
    }
    lines.emplace_back(" ");
    return FoldBlankLines(lines);
}

}  // namespace tessel
