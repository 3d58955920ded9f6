#pragma once
// The optimizer page's logic without widgets: detection, the previews, the count line and the
// one-click pass with its failure counter, over a registry (OptiRegistry.h), the Linux settings
// (OptiSystem.h) and the journal of original values (OptiJournal.h).
//
// Detection only reads. The pass writes the optimised values of ticked items (recording the
// originals first) and, for unticked items we changed earlier, puts the recorded originals back;
// unticked items we never changed are not written at all. Detection and the pass may run on a
// worker thread; while one runs a second is refused (Detect and Pass give nothing), and the page
// keeps its buttons disabled meanwhile.
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/OptiCatalogue.h"
#include "optimizer/OptiJournal.h"
#include "optimizer/OptiSystem.h"

namespace tessel {

enum class OptiStatus {
    None,  ///< heading rows
    Detecting,
    Optimizing,
    Restoring,
    Setting,
    Optimized,
    NoNeed,
    NotOptimized,
    WillOptimize,
    WillRestore,
};
/// "正在检测...", "已优化", "无需优化", ...; empty for None.
std::string_view OptiStatusText(OptiStatus status);

/// The note of an item whose purpose has no Linux setting: the registry value is kept, no more.
inline constexpr std::string_view kRecordOnlyNote = "仅记录";

/// One row of the page's tree: a category heading or an item.
struct OptiRow {
    bool heading = false;
    std::string id;  ///< the item's id; empty for headings
    std::string title;
    OptiStatus status = OptiStatus::None;
    int state = -1;  ///< -1 heading, 0 ticked, 1 not ticked, 2 in progress
    /// The last status set was "已优化".
    bool optimizedByUs = false;
    /// The Linux settings of the item and their values, or "仅记录".
    std::string linuxNote;
};

/// One item of the user's selection, collected before a pass.
struct TOptiItemsForAdvanced {
    std::string title;
    bool ticked = true;
};

/// A Linux setting the pass could not write without the superuser.
struct OptiPrivilegedWrite {
    OptiCounterpart setting;
    std::optional<std::string> value;  ///< nothing: remove
};

struct OptiPassResult {
    std::vector<OptiRow> rows;
    int failures = 0;
    /// An item that takes effect only after a restart was optimised.
    bool rebootNeeded = false;
    std::vector<OptiPrivilegedWrite> privileged;
};

/// The status line after detection or a pass.
struct OptiCountLine {
    int count = 0;  ///< rows that are "未优化"
    /// Set when nothing is left to optimise.
    std::string allDone;
    /// The count line's three parts ("当前您共有", " n ", the rest) when something is left.
    std::string before;
    std::string number;
    std::string after;
};
OptiCountLine CountOptiRows(const std::vector<OptiRow>& rows);

/// The question asked before a pass.
inline constexpr std::string_view kOptiPassQuestion = "即将优化您选择的项目，未选择的项目将还原到系统默认值。确定吗？";
inline constexpr std::string_view kOptiDetectingText = "正在检测您的电脑中可以优化的项目，请稍等...";
inline constexpr std::string_view kOptiPassText = "正在对您的电脑进行一键优化，请稍等...";
inline constexpr std::string_view kOptiRebootQuestion = "使用优化系统后需要重新启动电脑以使其生效，现在就重启吗？";

class OptimizerModel {
public:
    OptimizerModel(OptiFacts facts, OptiRegistry& registry, OptiSystem& system, OptiJournalFile journal);

    const std::vector<OptiItem>& Items() const { return m_items; }

    /// The rows of every category with the items' detected statuses; refills the no-need list.
    /// Nothing when detection or a pass is running.
    std::optional<std::vector<OptiRow>> Detect();

    /// The one-click pass over `selection`; items missing from it count as ticked. Nothing when
    /// detection or a pass is running.
    std::optional<OptiPassResult> Pass(const std::vector<TOptiItemsForAdvanced>& selection);

    /// The status a row shows while the user ticks (`ticked`) or unticks it.
    OptiStatus Preview(std::string_view itemId, bool ticked) const;

    bool Busy() const { return m_busy.load(); }
    /// An item that needs a restart was optimised since the program started.
    bool RebootNeeded() const { return m_rebootNeeded.load(); }
    bool OnNoNeedList(std::string_view title) const;

    /// Whether the item's detection rule holds now.
    bool IsOptimal(const OptiItem& item) const;

private:
    class BusyScope;

    std::string LinuxNote(const OptiItem& item) const;
    std::vector<OptiJournalEntry> CurrentValues(const OptiItem& item) const;
    /// Writes the optimised values; false when a counted write failed.
    bool Optimize(const OptiItem& item, OptiJournal& journal, OptiPassResult& result);
    /// Puts the recorded values back (errors ignored); returns the entries that need the privileged helper
    /// (handed to `result`), which stay recorded until they are back.
    std::vector<OptiJournalEntry> Restore(const OptiItem& item, const std::vector<OptiJournalEntry>& entries,
                                          OptiPassResult& result);
    bool HasRecord(std::string_view itemId) const;

    OptiFacts m_facts;
    std::vector<OptiItem> m_items;
    OptiRegistry& m_registry;
    OptiSystem& m_system;
    OptiJournalFile m_journal;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_rebootNeeded{false};
    mutable std::mutex m_mutex;  // guards the no-need list
    std::set<std::string> m_noNeed;
};

}  // namespace tessel
