/*
 * Turns a sensor snapshot and the record stores into what the hardware page shows around the
 * category rows: gauge states and status text, the heading temperature, the five feature checks,
 * the date line, the search terms of clickable summary values and the clipboard text of a view.
 * Each function stands alone and keeps no state between calls; the two helpers in the anonymous
 * namespace serve only SummarySearchTerms.
 */
#include "hardware/HardwarePageModel.h"

#include <algorithm>

#include "base/TextCodec.h"

namespace tessel {
namespace {

// Removes only the first occurrence, so a value holding "(R)" twice keeps the second one.
void EraseFirst(std::string& text, std::string_view part) {
    if (const auto at = text.find(part); at != std::string::npos) text.erase(at, part.size());
}

// Deletes the first "(...)" group when both brackets come after the first character.
void EraseBracketGroup(std::string& text) {
    const auto open = text.find('(');
    const auto close = text.find(')');
    // Only the first '(' and the first ')' are looked at: a bracket at position 0, or a ')' before
    // the '(' as in "a)b(c)", leaves the text unchanged.
    if (open == std::string::npos || close == std::string::npos || open == 0 || close == 0 || close < open) return;
    text.erase(open, close - open + 1);
}

}  // namespace

SensorStatusView BuildSensorStatus(const SensorSnapshot& snapshot) {
    SensorStatusView view;
    std::vector<std::string> lines;
    // Walks the temperature sensors in index order from CPU up to board-or-battery; the fan comes
    // after the loop because it has its own failure value and scale.
    for (std::size_t index = SensorIndex::CpuTemperature; index <= SensorIndex::BoardOrBattery; ++index) {
        const SensorDescriptor& sensor = snapshot.Descriptor(index);
        const std::int32_t value = snapshot.values[index];
        Gauge gauge;
        gauge.caption = sensor.caption;
        gauge.failureHint = sensor.missingHint;
        // Zero or less means no reading: the gauge stays hidden, shows the failure label and adds
        // no status line.
        if (value <= 0) {
            gauge.label = "检测失败";
            gauge.colour = kGaugeFailedColour;
            gauge.state = GaugeState::Failed;
        } else {
            gauge.visible = true;
            // The bar is clamped to the maximum of 100, so a reading of 120 fills it while the
            // label still says 120 ℃.
            gauge.position = std::min(value, gauge.maximum);
            gauge.label = std::to_string(value) + " ℃";
            lines.push_back(std::string(sensor.statusLine) + std::to_string(value) + " ℃");
            // Only sensors with a warning kind can turn hot; each hot one is also listed in
            // hotParts for the temperature warning.
            if (sensor.warning && snapshot.IsHot(*sensor.warning)) {
                gauge.state = GaugeState::Warning;
                gauge.colour = kGaugeWarningColour;
                view.hotParts.push_back({*sensor.warning, std::string(sensor.partName), value});
            }
        }
        view.gauges[index] = gauge;
    }
    const std::int32_t fan = snapshot.values[SensorIndex::CpuFan];
    // -1 is a failed reading and 0 is a valid speed; below -1 the slot stays empty, as the header
    // describes.
    if (fan >= -1) {
        const SensorDescriptor& sensor = snapshot.Descriptor(SensorIndex::CpuFan);
        Gauge gauge;
        gauge.caption = sensor.caption;
        // The fan bar runs to 10000, so 12000 RPM fills it while the label shows 12000.
        gauge.maximum = 10000;
        gauge.failureHint = sensor.missingHint;
        if (fan >= 0) {
            gauge.visible = true;
            gauge.position = std::min(fan, gauge.maximum);
            gauge.label = std::to_string(fan) + " 转/分";
            lines.push_back(std::string(sensor.statusLine) + gauge.label);
        } else {
            gauge.label = "检测失败";
            gauge.colour = kGaugeFailedColour;
            gauge.state = GaugeState::Failed;
        }
        view.gauges[SensorIndex::CpuFan] = gauge;
    }
    // The CPU usage line is added on every call, even at 0%; the memory line only when the load is
    // above 0.
    lines.push_back("CPU使用: " + std::to_string(snapshot.cpuUsage) + "%");
    if (snapshot.memoryLoad > 0) lines.push_back("内存使用: " + std::to_string(snapshot.memoryLoad) + "%");
    // Lines are joined with a lone "\r" and nothing before the first, so two lines give "A\rB".
    for (std::size_t i = 0; i < lines.size(); ++i) view.statusText += (i == 0 ? "" : "\r") + lines[i];
    return view;
}

std::optional<HeadingTemperature> CategoryTemperature(Category category, const SensorSnapshot& snapshot) {
    std::optional<std::size_t> index;
    switch (category) {
        case Category::Processor:
            index = SensorIndex::CpuTemperature;
            break;
        case Category::Graphics:
            index = SensorIndex::GraphicsTemperature;
            break;
        case Category::Disks:
            index = SensorIndex::DiskTemperature;
            break;
        case Category::Board:
            // Board and Battery share one sensor slot; the snapshot's mode decides which category
            // shows it, and the other gets nothing.
            if (snapshot.boardOrBatteryMode == BoardOrBatteryMode::Board) index = SensorIndex::BoardOrBattery;
            break;
        case Category::Battery:
            if (snapshot.boardOrBatteryMode == BoardOrBatteryMode::Battery) index = SensorIndex::BoardOrBattery;
            break;
        default:
            break;
    }
    if (!index) return std::nullopt;
    const std::int32_t value = snapshot.values[*index];
    // A value of 0 or less means no reading, as in BuildSensorStatus.
    if (value < 1) return std::nullopt;
    const auto warning = snapshot.Descriptor(*index).warning;
    const bool hot = warning && snapshot.IsHot(*warning);
    return HeadingTemperature{std::to_string(value) + " ℃", hot ? kHeadingHotColour : kHeadingNormalColour};
}

std::array<FeatureCheck, 5> FeatureChecks(const HardwareStores& stores) {
    // This order fixes the order of the returned array; a sixth feature needs the array size
    // changed in both places.
    const std::pair<const char*, bool> features[] = {
        {"独立显卡", stores.DiscreteGraphicsPresent()},
        {"光盘刻录", stores.DiscBurnerPresent()},
        {"蓝牙", stores.BluetoothPresent()},
        {"摄像头", stores.CameraPresent()},
        {"无线上网", stores.WirelessPresent()},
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
    // Month and day come out without leading zeros, since std::to_string pads nothing.
    return std::to_string(static_cast<int>(date.year())) + "年" + std::to_string(static_cast<unsigned>(date.month())) +
           "月" + std::to_string(static_cast<unsigned>(date.day())) + "日";
}

std::vector<std::string> SummarySearchTerms(std::string_view label, std::string_view value) {
    static constexpr std::string_view kClickable[] = {"处理器", "主板", "内存", "主硬盘", "显示器", "显卡"};
    // A computer model is clickable only when it names a notebook and is not unknown.
    const bool portableModel = label == "电脑型号" && value.find("笔记本电脑") != std::string_view::npos &&
                               value.find("未知") == std::string_view::npos;
    if (!portableModel && std::find(std::begin(kClickable), std::end(kClickable), label) == std::end(kClickable)) {
        return {};
    }
    // Everything from the first '@' on is dropped, so a clock part such as "@ 3.4GHz" is never
    // searched.
    std::string text(value.substr(0, value.find('@')));
    EraseFirst(text, "笔记本电脑");
    EraseFirst(text, "(TM)");
    EraseFirst(text, "(R)");
    std::vector<std::string> terms;
    // Memory values list their modules in brackets separated by '/': "8 GB (A 4GB / B 4GB)" yields
    // "A 4GB" and "B 4GB"; without a usable bracket pair the whole trimmed text is the one term.
    if (label == "内存") {
        const auto open = text.find('(');
        const auto close = text.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return {std::string(TrimWhitespace(text))};
        const std::string_view inner = TrimWhitespace(std::string_view(text).substr(open + 1, close - open - 1));
        for (std::size_t start = 0; start <= inner.size();) {
            // When no '/' is left, slash is npos and substr takes the rest; empty parts, as
            // between the slashes of "A//B", are skipped.
            const auto slash = inner.find('/', start);
            const std::string part(TrimWhitespace(inner.substr(start, slash - start)));
            if (!part.empty()) terms.push_back(part);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return terms;
    }
    // Two calls remove up to two bracket groups: "X(R) Y(TM) Z (4 cores) @ 3.4GHz" becomes "X Y
    // Z".
    EraseBracketGroup(text);
    EraseBracketGroup(text);
    terms.emplace_back(TrimWhitespace(text));
    return terms;
}

std::string CopyText(const CategoryView& view) {
    std::string text;
    for (const CategoryRow& row : view.rows) {
        // CRLF goes only between rows; a separator gives an empty line, except as the first row,
        // where text is still empty and nothing is written.
        if (!text.empty()) text += "\r\n";
        // A row without a label gets no tab, only its value.
        if (!row.label.empty()) text += row.label + "\t";
        text += row.value;
    }
    return text;
}

}  // namespace tessel
