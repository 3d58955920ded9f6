/*
 * Builds a pop-up's wording, background name, height, smart-cooling link and slide positions from
 * its window number and style. Window numbers map to temperature sensors through SensorOfWindow,
 * and kMemoryReportWindow marks the memory report.
 */
#include "monitor/PopupContent.h"

namespace tessel {
namespace {

constexpr const char* kMemoryReportTitle = "内存优化完毕！";
constexpr const char* kMemoryNotFreedTitle = "内存未能优化！";

}  // namespace

int PopupHeightOf(PopupStyle style) {
    return style == PopupStyle::MemoryReport ? kMemoryPopupHeight : kWarningPopupHeight;
}

std::string_view PopupBackgroundOf(PopupStyle style) {
    return style == PopupStyle::Warning ? "POPUP_WARNING_BACKGROUND" : "POPUP_MEMDEFRAG_BACKGROUND";
}

std::string PopupTitle(int window, bool memoryFreed) {
    // Numbers outside 0 to kMemoryReportWindow get the bare title.
    if (window < 0 || window > kMemoryReportWindow) return "Tessel提醒你";
    if (const auto sensor = SensorOfWindow(window)) {
        return "Tessel提醒你 - " + std::string(DescriptorOf(*sensor).shortName) + "温度过高！";
    }
    // An in-range window without a sensor is the memory report.
    return std::string("Tessel提醒你 - ") + (memoryFreed ? kMemoryReportTitle : kMemoryNotFreedTitle);
}

std::string PopupValueLine(int window, std::int32_t value, bool refreshed) {
    const auto sensor = SensorOfWindow(window);
    if (!sensor) return {};
    std::string line =
        std::string("当前的") + std::string(DescriptorOf(*sensor).shortName) + "温度是 " + std::to_string(value);
    line += refreshed ? " 摄氏度！" : " ℃ ！";
    return line;
}

SmartCoolingLink SmartCoolingLinkOf(int window, int osMajorVersion, bool powerSavingOn) {
    const auto sensor = SensorOfWindow(window);
    // Hidden for a non-sensor window, the disk, or an OS major version below 6.
    if (!sensor || *sensor == WarningSensor::Disk || osMajorVersion < 6) return {};
    if (powerSavingOn) return {true, false, "智能降温已启用"};
    return {true, true, "启用智能降温"};
}

bool WarningStaysAfterRefresh(std::int32_t value, std::int32_t threshold) {
    return value >= threshold;
}

std::optional<int> NextSlideTop(int currentTop, int targetTop) {
    if (currentTop <= targetTop) return std::nullopt;
    const int next = currentTop - kSlideStepPixels;
    // Example: current 135, target 128 gives 125, which is clamped to 128. The next call then
    // returns nothing.
    return next < targetTop ? targetTop : next;
}

}  // namespace tessel
