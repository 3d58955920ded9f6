/*
 * Holds the power-save page's display rules as pure functions over plain values: slider positions
 * and schemes, the six-block bars, the totals' texts, the five setting labels and the confirmation
 * dialog kinds. None of it touches the engine or the shared status, so the page can pass in a
 * PowerSaveValues copy and its settings and turn them into texts and pictures.
 */
#include "powersave/PowerSavePageModel.h"

#include <charconv>

namespace tessel {
namespace {

// Four fixed entries that FindConfirmKind searches by exact name; each string_view points into a
// literal, so copies returned from the lookup stay valid for the program's life.
constexpr std::array kConfirmKinds{
    ConfirmKind{"ConfirmAwayMode", "进入离开模式能有效节省电能",
                "进入离开模式后，Tessel会关闭显示器并将电脑设置成静音。推荐您在通宵下载或挂机的时候进入离开模式，"
                "这样可以有效节省电能。",
                "* 进入离开模式后，只要移动鼠标或者按键盘上任何一个按钮键即可恢复到正常模式", "我知道了，进入离开模式",
                SettingId::AwayModeNotice},
    ConfirmKind{"ContirmTemp", "使用温度压力测试请仔细阅读如下说明",
                "本功能用于协助您排除电脑散热故障，进行测试时CPU温度和显卡温度会逐步升高，3分钟后，如果不过热报警，"
                "那么说明电脑散热正常，否则请检查散热风扇或增加散热底座。",
                "", "我知道了，开始进行测试", SettingId::TempNotice},
    ConfirmKind{"ConfirmPerformance", "进行性能测试之前请先关闭其他程序",
                "进行性能测试之前请先关闭其他程序(比如杀毒软件，办公软件等)，让电脑腾出尽可能多的资源来进行测试，"
                "这样获得的分数会高一些。",
                "* 进行性能测试时，请尽量不要动鼠标和键盘直到测试结束，以保证分数的准确性", "我知道了，开始进行测试",
                SettingId::BenchmarkNotice},
    ConfirmKind{"ConfirmPerformancePhone", "进行性能测试之前，请将手机屏幕解锁",
                "请解锁您的手机屏幕，否则无法进行评测项目中“2D绘图” “3D绘图”的功能测试。",
                "* 进行测试时请尽量不要对手机进行其他操作，以保证分数的准确性", "我知道了，开始进行测试",
                SettingId::BenchPhoneNotice},
};

// Prints with exactly five decimals, e.g. 0.5 gives "0.50000" followed by the unit; if to_chars
// fails, such as when the digits do not fit in the 64 bytes, the text is only the unit.
std::string Fixed5(double value, std::string_view unit) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    text += unit;
    return text;
}

// "待机时间: 默认", "待机时间: 从不", "待机时间: 1小时", "待机时间: 30分钟".
std::string TimeLabel(std::string_view name, std::int32_t seconds) {
    std::string label(name);
    label += ": ";
    if (seconds == -2) return label + "默认";
    if (seconds == 0) return label + "从不";
    // Whole hours truncate and anything under an hour goes to minutes: 5400 gives "1小时", 1800
    // gives "30分钟", 59 gives "0分钟".
    if (seconds >= 60 * 60) return label + std::to_string(seconds / (60 * 60)) + "小时";
    return label + std::to_string(seconds / 60) + "分钟";
}

}  // namespace

int SliderPosition(bool on, int scheme) {
    // Inverts the scheme numbering onto the slider: scheme 2 gives position 0
    // (kPositionFullSaving), scheme 1 gives position 1; off always gives 2, whatever the scheme.
    return on ? 3 - scheme - 1 : kPositionOff;
}

int SchemeOfPosition(int position) {
    // The same mapping read backwards: position 0 gives scheme 2, position 1 gives 1, and position
    // 2 gives 0 (kSchemeNone).
    return 3 - position - 1;
}

std::string_view SchemeName(int scheme) {
    if (scheme == kSchemeSmartCooling) return "智能降温";
    if (scheme == kSchemeFullSaving) return "全面节能";
    return "";
}

int LitBlocks(int level) {
    // 6 × level / 100 = 3 × level / 50, rounded to the nearest, a half to the even neighbour.
    const int numerator = 3 * level;
    const int quotient = numerator / 50;
    const int remainder = numerator % 50;
    // Worked cases: level 50 gives 150, quotient 3, remainder 0, so 3 blocks; level 75 gives 225,
    // quotient 4, remainder 25, and 4 is even, so 4; level 25 gives 75, quotient 1, remainder 25,
    // and 1 is odd, so 2.
    if (remainder > 25 || (remainder == 25 && quotient % 2 == 1)) return quotient + 1;
    return quotient;
}

std::array<bool, 6> BarBlocks(int level, bool on) {
    std::array<bool, 6> blocks{};
    const int lit = LitBlocks(level);
    // Lights the first `lit` blocks from index 0, so the bar fills from one end; with `on` false
    // every block is false whatever the level.
    for (int i = 0; i < 6; ++i) blocks[static_cast<std::size_t>(i)] = on && i + 1 <= lit;
    return blocks;
}

std::string FormatEnergy(double kilowattHours) {
    return Fixed5(kilowattHours, "度");
}

std::string FormatMoney(double kilowattHours, double pricePerKilowattHour) {
    // The price is applied to the kWh before rounding, so the money text is rounded once, to five
    // decimals.
    return Fixed5(kilowattHours * pricePerKilowattHour, "元");
}

SettingLabels SettingLabelsFor(bool on, const PowerSaveState& settings, bool brightnessSupported) {
    // While off, the engine's settings and brightness support are ignored and the five fixed
    // default texts are returned.
    if (!on) return {"节能墙纸: 默认", "屏保: 默认", "调低亮度: 默认", "待机时间: 默认", "关闭屏幕: 默认"};
    SettingLabels labels;
    labels.wallpaper = settings.wallpaper == 1 ? "节能墙纸: 已启用" : "节能墙纸: 未启用";
    labels.screenSaver = settings.screenSaver == 1 ? "屏保: 已禁用" : "屏保: 未禁用";
    if (!brightnessSupported) {
        labels.brightness = "调低亮度: 不支持";
    } else {
        // Only -1 counts as not lowering; every other value, -2 included, is shown as enabled.
        labels.brightness = settings.lowerBrightness == -1 ? "调低亮度: 未启用" : "调低亮度: 已启用";
    }
    labels.standby = TimeLabel("待机时间", settings.standbySeconds);
    labels.displayOff = TimeLabel("关闭屏幕", settings.displayOffSeconds);
    return labels;
}

std::optional<ConfirmKind> FindConfirmKind(std::string_view kind) {
    for (const auto& entry : kConfirmKinds) {
        // Exact, case-sensitive comparison; the first match is returned as a copy.
        if (entry.kind == kind) return entry;
    }
    return std::nullopt;
}

}  // namespace tessel
