#pragma once
// The power estimate view ("功耗估算") as plain data: six pairs of vendor and model lists (board,
// processor, graphics, disk, memory, display), each with its watts label, the other devices' fixed
// 15 W, and the total with its line and headline. The hardware page shows this state and passes
// the user's choices back; every rule lives here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hardware/TPowerCaculator.h"
#include "service/HardwareStores.h"

namespace tessel {

/// The six pairs in the order the page shows them.
enum class PowerRow : int { Board = 0, Processor, Graphics, Disk, Memory, Display };
inline constexpr std::size_t kPowerRowCount = 6;

/// Watts of the optical drive, mouse, keyboard and the other small devices.
inline constexpr double kOtherDevicesPower = 15;
inline constexpr std::string_view kOtherDevicesCaption = "光驱、鼠标、键盘等其他设备";
inline constexpr std::string_view kPowerPlaceholder = "请选择";

/// One vendor list and its model list.
struct PowerChooser {
    std::string caption;   ///< "主板", "处理器", …
    std::string category;  ///< the table category: "Chipset", "CPU", …
    std::vector<const TPowerVendor*> vendors;
    int vendorIndex = -1;  ///< -1: none selected
    /// The model list; the first entry is the placeholder "请选择" (power -1).
    std::vector<const TPowerItem*> models;
    int modelIndex = -1;  ///< -1: none selected; 0: the placeholder
    /// The power the last model change remembered (-1: none).
    double power = -1;
    std::string label;  ///< "142瓦" or "尚未选择"
};

/// What the estimate matches: the summary's texts and flags and the monitors' screen sizes.
struct PowerEstimateInput {
    std::string processor;
    std::string graphics;
    std::string mainDisk;
    std::string memory;
    std::string chipset;
    std::string monitor;
    std::int32_t machineForm = 0;  ///< 0 desktop, 1 or 2 portable
    bool flatPanel = false;
    /// The screen-size texts of up to four monitors ("14.0 英寸"; "" when a monitor has none).
    std::vector<std::string> screenSizes;
};

/// The input of the detected machine.
PowerEstimateInput PowerEstimateInputOf(const HardwareStores& stores);

class TPowerEstimate {
public:
    /// Fills each vendor list with its category's vendors and selects the first vendor.
    explicit TPowerEstimate(TPowerCaculator& caculator);
    TPowerEstimate(const TPowerEstimate&) = delete;
    TPowerEstimate& operator=(const TPowerEstimate&) = delete;

    /// Matches the detected parts and selects what was found; a part without a match keeps its
    /// lists as they were. A desktop hides the display row and counts no display.
    void ShowPowerEstimate(const PowerEstimateInput& input);

    /// The vendor list changed: its models are listed after the placeholder, which is selected.
    void SelectVendor(PowerRow row, int index);
    /// The model list changed: the row's label and power, then the total.
    void SelectModel(PowerRow row, int index);

    const PowerChooser& Chooser(PowerRow row) const { return m_choosers[static_cast<std::size_t>(row)]; }
    /// False on a desktop: the display row is hidden and the other devices' row moves up.
    bool DisplayShown() const { return m_displayShown; }
    /// The rounded total when every required list has a model; nothing otherwise.
    std::optional<std::int64_t> Total() const { return m_total; }
    /// "331瓦"; empty without a total (the total is hidden).
    std::string TotalText() const;
    /// The sentence above the total.
    std::string Line() const;
    /// The page's headline.
    std::string Headline() const;

    /// The estimate as lines of the text report: the chosen parts with their watts and the total.
    std::vector<std::string> ReportLines() const;

private:
    PowerChooser& At(PowerRow row) { return m_choosers[static_cast<std::size_t>(row)]; }
    void FillModels(PowerChooser& chooser, const TPowerVendor& vendor);
    void SelectFound(PowerRow row, const TPowerItem* item);
    void UpdateTotal();

    TPowerCaculator& m_caculator;
    TPowerItem m_placeholder;
    std::array<PowerChooser, kPowerRowCount> m_choosers;
    bool m_displayShown = true;
    std::optional<std::int64_t> m_total;
};

}  // namespace tessel
