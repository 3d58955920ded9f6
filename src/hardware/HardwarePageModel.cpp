#include "hardware/HardwarePageModel.h"

#include <algorithm>

#include "base/TextCodec.h"

namespace tessel {
namespace {

void EraseFirst(std::string& text, std::string_view part) {
    if (const auto at = text.find(part); at != std::string::npos) text.erase(at, part.size());
}

// Deletes the first "(...)" group when both brackets come after the first character.
void EraseBracketGroup(std::string& text) {
    const auto open = text.find('(');
    const auto close = text.find(')');
    if (open == std::string::npos || close == std::string::npos || open == 0 || close == 0 || close < open) return;
    text.erase(open, close - open + 1);
}

}  // namespace

SensorStatusView BuildSensorStatus(const HardwareStores& stores, const SensorThresholds& thresholds) {
    SensorStatusView view;
    std::vector<std::string> lines;
    const bool battery = stores.g_BoardOrBatteryMode == BoardOrBatteryMode::Battery;
    struct Temperature {
        std::size_t index;
        const char* caption;
        const char* line;
        const char* part;
        std::optional<std::int32_t> threshold;
        const char* missing;
    };
    const Temperature temperatures[] = {
        {SensorIndex::CpuTemperature, "CPU温度", "CPU温度: ", "处理器", thresholds.cpu,
         "您的电脑上并没有CPU温度传感器，所以无法读取到温度。"},
        {SensorIndex::GraphicsTemperature, "显卡温度", "显卡温度: ", "显卡", thresholds.graphics,
         "您的电脑上并没有显卡温度传感器，所以无法读取到温度。"},
        {SensorIndex::DiskTemperature, "硬盘温度", "主硬盘温度: ", "硬盘", thresholds.disk,
         "您的电脑上并没有硬盘温度传感器，所以无法读取到温度。"},
        {SensorIndex::BoardOrBattery, battery ? "电池温度" : "主板温度", battery ? "电池温度: " : "主板温度: ", "主板",
         battery ? std::nullopt : std::optional<std::int32_t>(thresholds.board),
         battery ? "您的电脑上并没有电池温度传感器，所以无法读取到温度。"
                 : "您的电脑上并没有主板温度传感器，所以无法读取到温度。"},
    };
    for (const Temperature& t : temperatures) {
        const std::int32_t value = stores.g_SensorValues[t.index];
        Gauge gauge;
        gauge.caption = t.caption;
        gauge.failureHint = t.missing;
        if (value <= 0) {
            gauge.label = "检测失败";
            gauge.colour = kGaugeFailedColour;
            gauge.state = GaugeState::Failed;
        } else {
            gauge.visible = true;
            gauge.position = std::min(value, gauge.maximum);
            gauge.label = std::to_string(value) + " ℃";
            lines.push_back(t.line + std::to_string(value) + " ℃");
            if (t.threshold && value > *t.threshold) {
                gauge.state = GaugeState::Warning;
                gauge.colour = kGaugeWarningColour;
                view.hotParts.push_back({t.part, value});
            }
        }
        view.gauges[t.index] = gauge;
    }
    const std::int32_t fan = stores.g_SensorValues[SensorIndex::CpuFan];
    if (fan >= -1) {
        Gauge gauge;
        gauge.caption = "风扇转速";
        gauge.maximum = 10000;
        gauge.failureHint = "您的电脑上并没有风扇转速传感器，所以无法读取到转速。";
        if (fan >= 0) {
            gauge.visible = true;
            gauge.position = std::min(fan, gauge.maximum);
            gauge.label = std::to_string(fan) + " 转/分";
            lines.push_back("风扇转速: " + gauge.label);
        } else {
            gauge.label = "检测失败";
            gauge.colour = kGaugeFailedColour;
            gauge.state = GaugeState::Failed;
        }
        view.gauges[SensorIndex::CpuFan] = gauge;
    }
    lines.push_back("CPU使用: " + std::to_string(stores.g_CpuUsage) + "%");
    if (stores.g_MemoryLoad > 0) lines.push_back("内存使用: " + std::to_string(stores.g_MemoryLoad) + "%");
    for (std::size_t i = 0; i < lines.size(); ++i) view.statusText += (i == 0 ? "" : "\r") + lines[i];
    return view;
}

std::optional<HeadingTemperature> CategoryTemperature(Category category, const HardwareStores& stores,
                                                      const SensorThresholds& thresholds) {
    std::optional<std::int32_t> value;
    std::optional<std::int32_t> threshold;
    const auto& values = stores.g_SensorValues;
    switch (category) {
        case Category::Processor:
            value = values[SensorIndex::CpuTemperature];
            threshold = thresholds.cpu;
            break;
        case Category::Graphics:
            value = values[SensorIndex::GraphicsTemperature];
            threshold = thresholds.graphics;
            break;
        case Category::Disks:
            value = values[SensorIndex::DiskTemperature];
            threshold = thresholds.disk;
            break;
        case Category::Board:
            if (stores.g_BoardOrBatteryMode == BoardOrBatteryMode::Board) {
                value = values[SensorIndex::BoardOrBattery];
                threshold = thresholds.board;
            }
            break;
        case Category::Battery:
            if (stores.g_BoardOrBatteryMode == BoardOrBatteryMode::Battery) value = values[SensorIndex::BoardOrBattery];
            break;
        default:
            break;
    }
    if (!value || *value < 1) return std::nullopt;
    const bool hot = threshold && *value > *threshold;
    return HeadingTemperature{std::to_string(*value) + " ℃", hot ? kHeadingHotColour : kHeadingNormalColour};
}

std::array<FeatureCheck, 5> FeatureChecks(const HardwareStores& stores) {
    const std::pair<const char*, bool> features[] = {
        {"独立显卡", stores.g_DiscreteGraphicsPresent},
        {"光盘刻录", stores.g_DiscBurnerPresent},
        {"蓝牙", stores.g_BluetoothPresent},
        {"摄像头", stores.g_CameraPresent},
        {"无线上网", stores.g_WirelessPresent},
    };
    std::array<FeatureCheck, 5> checks;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        checks[i] = {std::string(features[i].second ? "√ " : "Ⅹ ") + features[i].first, features[i].second};
    }
    return checks;
}

std::string DetectionDateText(std::chrono::year_month_day lastDetection, std::chrono::year_month_day today) {
    // The stored default (1899-12-30) is the zero date: no detection recorded yet.
    const std::chrono::year_month_day date =
        lastDetection.ok() && lastDetection.year() > std::chrono::year{1899} ? lastDetection : today;
    return std::to_string(static_cast<int>(date.year())) + "年" + std::to_string(static_cast<unsigned>(date.month())) +
           "月" + std::to_string(static_cast<unsigned>(date.day())) + "日";
}

std::vector<std::string> SummarySearchTerms(std::string_view label, std::string_view value) {
    static constexpr std::string_view kClickable[] = {"处理器", "主板", "内存", "主硬盘", "显示器", "显卡"};
    const bool portableModel = label == "电脑型号" && value.find("笔记本电脑") != std::string_view::npos &&
                               value.find("未知") == std::string_view::npos;
    if (!portableModel && std::find(std::begin(kClickable), std::end(kClickable), label) == std::end(kClickable)) {
        return {};
    }
    std::string text(value.substr(0, value.find('@')));
    EraseFirst(text, "笔记本电脑");
    EraseFirst(text, "(TM)");
    EraseFirst(text, "(R)");
    std::vector<std::string> terms;
    if (label == "内存") {
        const auto open = text.find('(');
        const auto close = text.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return {std::string(TrimWhitespace(text))};
        const std::string_view inner = TrimWhitespace(std::string_view(text).substr(open + 1, close - open - 1));
        for (std::size_t start = 0; start <= inner.size();) {
            const auto slash = inner.find('/', start);
            const std::string part(TrimWhitespace(inner.substr(start, slash - start)));
            if (!part.empty()) terms.push_back(part);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return terms;
    }
    EraseBracketGroup(text);
    EraseBracketGroup(text);
    terms.emplace_back(TrimWhitespace(text));
    return terms;
}

}  // namespace tessel
