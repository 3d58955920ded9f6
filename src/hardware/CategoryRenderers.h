#pragma once
// The detail views of the hardware categories: pure functions from the record stores to ordered
// label–value rows and the vendor logos they ask for. The hardware page lists the rows, the text
// report writes them as lines, so both always show the same thing.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NetworkInterfaces.h"
#include "service/HardwareStores.h"

namespace tessel {

/// A row of a detail view; one without label and value is a separator.
struct CategoryRow {
    std::string label;
    std::string value;
    bool IsSeparator() const { return label.empty() && value.empty(); }
    bool operator==(const CategoryRow&) const = default;
};

/// A vendor logo a view asks for: the text its vendor key is worked out from (for memory modules
/// the brand is the key itself) and the caption shown under the logo.
struct VendorLogoRequest {
    std::string text;
    std::string kindCaption;
    bool textIsKey = false;
    bool operator==(const VendorLogoRequest&) const = default;
};

struct CategoryView {
    std::vector<CategoryRow> rows;
    std::vector<VendorLogoRequest> logos;
};

/// The report adds a few rows the page leaves out (module width and voltage, gamma, power
/// management).
enum class RenderMode { Page, Report };

/// The category indexes of the hardware page.
enum class Category : int {
    Summary = 0,
    Board = 1,
    Processor = 2,
    Disks = 3,
    Memory = 4,
    Graphics = 5,
    Monitors = 6,
    Optical = 7,
    Network = 8,
    Sound = 9,
    Battery = 10,
    Other = 11,
    PowerEstimate = 12,
    Health = 16,
};

/// The category list: caption and index, in the order the page shows them.
struct CategoryEntry {
    std::string_view caption;
    Category index;
};
const std::vector<CategoryEntry>& AllCategories();
/// The list after a detection: the optical drive, sound, network and battery entries are removed
/// when the summary says the machine has none.
std::vector<CategoryEntry> CategoriesShown(const TSummaryParams& summary);

/// What the program reads from the system itself, beside the service's records.
struct LocalHardwareFacts {
    /// In the order the service lists its network adapters (see NetworkInterfaces.h).
    std::vector<platform::NetworkInterface> networkInterfaces;
};

/// Rows of one category (the power estimate has its own view and gives none here). Trailing
/// separators are removed. A category without anything detected says what was not found.
CategoryView RenderCategory(Category category, const HardwareStores& stores, RenderMode mode = RenderMode::Page,
                            const LocalHardwareFacts& local = {});

/// "速度" of the processor: "1000 MHz", "3.40 GHz", with base clock, multiplier and bus.
std::string ProcessorSpeedText(const TCpuParams& cpu);
/// "主板": the board, and the chipset in brackets when there is one.
std::string BoardText(const TSummaryParams& summary);

/// A vendor logo placed on the strip: slot 1-4 (0 is the machine picture).
struct LogoSlot {
    int slot = 0;
    std::string key;
    std::string address;
    std::string caption;
    bool operator==(const LogoSlot&) const = default;
};

/// What the strip uses of the vendor libraries.
struct VendorLookup {
    std::function<std::string(std::string_view text)> keyOf;  // "" when no vendor is known
    std::function<std::string(std::string_view key)> addressOf;
    std::function<bool(std::string_view key)> hasPicture;
};

/// Places the logos of a view on the four slots: consecutive requests of the same vendor show one
/// logo, a request without key or picture takes no slot, a fifth vendor finds no slot.
std::vector<LogoSlot> PlaceVendorLogos(const std::vector<VendorLogoRequest>& requests, const VendorLookup& lookup);

/// What the detailed report says about the program.
struct ReportHeaderFacts {
    std::string programVersion;
    std::string timestamp;  // "yyyy-MM-dd HH:mm:ss"
    std::string website;
};

/// The detailed text report of every category, blank lines folded (UTF-8; the file is written in
/// code page 936).
std::vector<std::string> DetailReportLines(const HardwareStores& stores, const ReportHeaderFacts& facts,
                                           const LocalHardwareFacts& local = {});

}  // namespace tessel
