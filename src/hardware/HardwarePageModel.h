#pragma once
// What the hardware page shows besides the category rows: the live status gauges and the status
// text, the temperature beside the heading, the feature checks, the date line and the web search
// terms of the clickable summary values. Pure functions of the record stores.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hardware/CategoryRenderers.h"
#include "service/SensorSnapshot.h"

namespace tessel {

/// Windows colours (0x00BBGGRR) the page uses.
inline constexpr std::uint32_t kGaugeNormalColour = 0x008000;
inline constexpr std::uint32_t kGaugeFailedColour = 8421504;
inline constexpr std::uint32_t kGaugeWarningColour = 255;
inline constexpr std::uint32_t kHeadingHotColour = 204;
inline constexpr std::uint32_t kHeadingNormalColour = 13404979;

enum class GaugeState { Normal, Warning, Failed };

struct Gauge {
    std::string caption;
    bool visible = false;
    std::int32_t position = 0;
    std::int32_t maximum = 100;
    std::string label;
    std::uint32_t colour = kGaugeNormalColour;
    GaugeState state = GaugeState::Normal;
    /// The hint of the failure icon (shown when the state is Failed).
    std::string failureHint;
    bool operator==(const Gauge&) const = default;
};

/// A part above its threshold, for the temperature warning.
struct HotPart {
    WarningSensor sensor = WarningSensor::Cpu;
    std::string name;  ///< "处理器", "显卡", "硬盘" or "主板"
    std::int32_t value = 0;
};

struct SensorStatusView {
    /// CPU, graphics, disk, board-or-battery, fan. The fan keeps its earlier state (nothing) for
    /// values below -1.
    std::array<std::optional<Gauge>, 5> gauges;
    /// `g_SensorStatusText`: lines joined by "\r".
    std::string statusText;
    std::vector<HotPart> hotParts;
};

/// The gauges and the status text of a snapshot; a part is hot as the snapshot judges it.
SensorStatusView BuildSensorStatus(const SensorSnapshot& snapshot);

/// The temperature beside the heading of a category: its value and colour; nothing when the
/// category has none or the value is below 1.
struct HeadingTemperature {
    std::string text;  // "45 ℃"
    std::uint32_t colour = kHeadingNormalColour;
};
std::optional<HeadingTemperature> CategoryTemperature(Category category, const SensorSnapshot& snapshot);

/// "√ 独立显卡" (enabled) or "Ⅹ 独立显卡" (disabled), for the five features.
struct FeatureCheck {
    std::string text;
    bool enabled = false;
};
std::array<FeatureCheck, 5> FeatureChecks(const HardwareStores& stores);

/// "%d年%d月%d日" of the last detection date, or of today when none was stored (year 1899).
std::string DetectionDateText(std::chrono::year_month_day lastDetection, std::chrono::year_month_day today);

/// "复制信息": the rows of the shown category as "label<TAB>value" lines (CRLF between them, as
/// spreadsheets and editors on every desktop take them); a row without a label is its value alone,
/// a separator an empty line.
std::string CopyText(const CategoryView& view);

/// The web searches a click on a summary value runs; empty when the row is not clickable.
std::vector<std::string> SummarySearchTerms(std::string_view label, std::string_view value);

}  // namespace tessel
