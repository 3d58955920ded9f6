/*
 * Runs the optimizer page. Detection decides, for each catalogue item, whether its registry values
 * already hold the optimal values. Preview tells what ticking or unticking an item will do. A pass
 * optimizes the ticked items and restores the unticked ones that have a record. Detect and Pass
 * each claim a busy flag, so only one of them runs at a time, and each rebuilds the no-need set of
 * titles that Preview reads under the mutex. Before an item's first change, its current registry
 * values and Linux settings are journalled and saved; undoing writes exactly those back, and
 * collects any Linux write that needs the superuser for the helper.
 */
#include "optimizer/OptimizerModel.h"

#include <algorithm>
#include <charconv>

namespace tessel {
namespace {

using Kind = OptiCheck::Kind;

// The whole text must be decimal and fit in 32 bits. "42" gives 42; "", "42x", " 42", "-1" and
// "4294967296" give nothing.
std::optional<std::uint32_t> ReadsAsNumber(std::string_view text) {
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

bool Holds(const OptiCheck& check, const std::optional<OptiValue>& value) {
    // A missing or unreadable value satisfies no check, not even Exists.
    if (!value) return false;
    const bool isString = value->type == platform::RegType::String || value->type == platform::RegType::ExpandString;
    const bool isDword = value->type == platform::RegType::Dword;
    switch (check.kind) {
        case Kind::DwordIs:
            return isDword && value->number == check.number;
        case Kind::DwordBelow:
            // The comparison is strict: with a check of 10, a value of 9 holds and 10 does not.
            return isDword && value->number < check.number;
        case Kind::StringIs:
            return isString && value->text == check.text;
        case Kind::StringNumberIs: {
            const std::optional<std::uint32_t> number = isString ? ReadsAsNumber(value->text) : std::nullopt;
            return number && *number == check.number;
        }
        case Kind::StringNumberAtLeast:
            // Text that is not a number counts as 0. With a check of 5, "8" holds and "abc" does
            // not; with a check of 0, any string holds.
            return isString && ReadsAsNumber(value->text).value_or(0) >= check.number;
        case Kind::Exists:
            // Any type of value satisfies Exists, as long as the value is present.
            return true;
    }
    return false;
}

std::string_view JournalKind(OptiCounterpart::Kind kind) {
    switch (kind) {
        case OptiCounterpart::Kind::Sysctl:
            return "sysctl";
        case OptiCounterpart::Kind::UserManagerTimeout:
            return "dropin";
        case OptiCounterpart::Kind::DesktopSetting:
            return "desktop";
        case OptiCounterpart::Kind::MountReport:
            // A mount report gets an empty kind. CurrentValues and Optimize use that to skip it,
            // so it is neither journalled nor written.
            break;
    }
    return {};
}

std::string RegistryPlace(OptiHive hive, std::string_view key) {
    // For example, LocalMachine with "SYSTEM\X" gives "HKLM\SYSTEM\X". Restore splits the place
    // back at the first backslash.
    return std::string(HiveName(hive)) + "\\" + std::string(key);
}

}  // namespace

std::string_view OptiStatusText(OptiStatus status) {
    switch (status) {
        case OptiStatus::None:
            return "";
        case OptiStatus::Detecting:
            return "正在检测...";
        case OptiStatus::Optimizing:
            return "正在优化...";
        case OptiStatus::Restoring:
            return "正在恢复...";
        case OptiStatus::Setting:
            return "正在设置...";
        case OptiStatus::Optimized:
            return "已优化";
        case OptiStatus::NoNeed:
            return "无需优化";
        case OptiStatus::NotOptimized:
            return "未优化";
        case OptiStatus::WillOptimize:
            return "即将优化此项目";
        case OptiStatus::WillRestore:
            return "即将还原到系统默认";
    }
    return "";
}

OptiCountLine CountOptiRows(const std::vector<OptiRow>& rows) {
    OptiCountLine line;
    // Only NotOptimized rows count; category header rows have status None.
    line.count = static_cast<int>(
        std::ranges::count_if(rows, [](const OptiRow& row) { return row.status == OptiStatus::NotOptimized; }));
    // When nothing is left, only the all-done sentence is filled in. Otherwise the count, padded
    // with spaces, sits between the two text pieces, for example " 3 ".
    if (line.count <= 0) {
        line.allDone = "您已经全部优化过了！如果对优化效果不满意，可以取消选择需要撤销优化的项目，再点击\"设置\"按钮。";
    } else {
        line.before = "当前您共有";
        line.number = " " + std::to_string(line.count) + " ";
        line.after = "个可优化项。请选择需要优化的项目，未选择的项目将恢复到系统默认值。";
    }
    return line;
}

class OptimizerModel::BusyScope {
public:
    explicit BusyScope(std::atomic<bool>& busy) : m_busy(busy) {
        bool idle = false;
        // Succeeds only when the flag was false. A second caller gets Owned false, and its
        // destructor leaves the flag alone for the owner to clear.
        m_owned = m_busy.compare_exchange_strong(idle, true);
    }
    ~BusyScope() {
        if (m_owned) m_busy.store(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    bool Owned() const { return m_owned; }

private:
    std::atomic<bool>& m_busy;
    bool m_owned = false;
};

OptimizerModel::OptimizerModel(OptiFacts facts, OptiRegistry& registry, OptiSystem& system, OptiJournalFile journal)
    : m_facts(std::move(facts)),
      m_items(BuildOptiCatalogue(m_facts)),
      m_registry(registry),
      m_system(system),
      m_journal(std::move(journal)) {}

bool OptimizerModel::IsOptimal(const OptiItem& item) const {
    // An item with no checks counts as optimal, because all_of over an empty list is true.
    const bool holds = std::ranges::all_of(item.checks, [&](const OptiCheck& check) {
        return Holds(check, m_registry.Read(check.hive, check.key, check.name));
    });
    if (holds) return true;
    // Values the user cannot change leave nothing to optimise; asked of the store, never tried.
    return item.optimalWhenUnwritable && std::ranges::any_of(item.checks, [&](const OptiCheck& check) {
               return !m_registry.Writable(check.hive, check.key, check.name);
           });
}

std::string OptimizerModel::LinuxNote(const OptiItem& item) const {
    std::string note;
    for (const OptiCounterpart& setting : item.counterparts) {
        if (!m_system.Available(setting)) continue;
        if (!note.empty()) note += "，";
        note += m_system.Describe(setting);
    }
    // Settings not available here are left out, and the rest are joined with a full-width comma.
    // When none is available, kRecordOnlyNote is shown instead.
    return note.empty() ? std::string(kRecordOnlyNote) : note;
}

bool OptimizerModel::OnNoNeedList(std::string_view title) const {
    std::lock_guard lock(m_mutex);
    return m_noNeed.contains(std::string(title));
}

bool OptimizerModel::HasRecord(std::string_view itemId) const {
    // Reads the file on every call. A file that cannot be read counts as having no record.
    const std::optional<OptiJournal> journal = m_journal.Load();
    return journal && journal->Find(itemId) != nullptr;
}

std::optional<std::vector<OptiRow>> OptimizerModel::Detect() {
    const BusyScope busy(m_busy);
    // While another Detect or Pass is running, this returns nothing at once instead of waiting.
    if (!busy.Owned()) return std::nullopt;
    std::set<std::string> noNeed;
    std::vector<OptiRow> rows;
    for (OptiCategory category : kOptiCategories) {
        // Each category gets a header row with state -1, followed by its items in catalogue order.
        // An item row has state 0 when optimal and 1 when not.
        rows.push_back({true, {}, std::string(CategoryTitle(category)), OptiStatus::None, -1, false, {}});
        for (const OptiItem& item : m_items) {
            if (item.category != category) continue;
            const bool optimal = IsOptimal(item);
            if (optimal) noNeed.insert(item.title);
            rows.push_back({false, item.id, item.title, optimal ? OptiStatus::NoNeed : OptiStatus::NotOptimized,
                            optimal ? 0 : 1, false, LinuxNote(item)});
        }
    }
    // The new set replaces the old one in a single step under the lock, so Preview never sees a
    // half-built set.
    std::lock_guard lock(m_mutex);
    m_noNeed = std::move(noNeed);
    return rows;
}

OptiStatus OptimizerModel::Preview(std::string_view itemId, bool ticked) const {
    auto item = std::ranges::find(m_items, itemId, &OptiItem::id);
    if (item == m_items.end()) return OptiStatus::None;
    const bool noNeed = OnNoNeedList(item->title);
    // A ticked item that is already optimal stays NoNeed; otherwise it will be optimized.
    if (ticked) return noNeed ? OptiStatus::NoNeed : OptiStatus::WillOptimize;
    // Only what we changed is put back; anything else stays as the user left it.
    if (HasRecord(item->id)) return OptiStatus::WillRestore;
    return noNeed ? OptiStatus::NoNeed : OptiStatus::NotOptimized;
}

std::vector<OptiJournalEntry> OptimizerModel::CurrentValues(const OptiItem& item) const {
    std::vector<OptiJournalEntry> entries;
    // Each registry value the item will write is recorded with its encoded data, or with no data
    // when it is absent, so that undoing deletes it again.
    for (const OptiWrite& write : item.optimize) {
        OptiJournalEntry entry{"reg", RegistryPlace(write.hive, write.key), write.name, std::nullopt};
        if (std::optional<OptiValue> value = m_registry.Read(write.hive, write.key, write.name)) {
            entry.data = EncodeOptiValue(*value);
        }
        entries.push_back(std::move(entry));
    }
    for (const OptiCounterpart& setting : item.counterparts) {
        // Only the settings that Optimize will actually write are recorded: those with a journal
        // kind that are available here.
        if (JournalKind(setting.kind).empty() || !m_system.Available(setting)) continue;
        entries.push_back({std::string(JournalKind(setting.kind)), setting.target, {}, m_system.Read(setting)});
    }
    return entries;
}

bool OptimizerModel::Optimize(const OptiItem& item, OptiJournal& journal, OptiPassResult& result) {
    // The originals are on disk before the first value changes, so a crash in between loses
    // nothing that could be put back.
    if (journal.Record(item.id, CurrentValues(item)) && !m_journal.Save(journal)) {
        journal.Forget(item.id);
        return false;
    }
    bool succeeded = true;
    for (const OptiWrite& write : item.optimize) {
        const bool written = write.kind == OptiWrite::Kind::Delete
                                 ? m_registry.Delete(write.hive, write.key, write.name)
                                 : m_registry.Write(write.hive, write.key, write.name, write.value);
        // A companion write may fail without failing the item.
        if (!written && !write.companion) succeeded = false;
    }
    for (const OptiCounterpart& setting : item.counterparts) {
        if (JournalKind(setting.kind).empty() || !m_system.Available(setting)) continue;
        switch (m_system.Write(setting, setting.value)) {
            case OptiSystem::WriteResult::Done:
                break;
            case OptiSystem::WriteResult::NoRight:
                // A write that needs the superuser does not fail the item; it is queued for the
                // helper with the catalogue's value.
                result.privileged.push_back({setting, setting.value});
                break;
            case OptiSystem::WriteResult::Failed:
                succeeded = false;
                break;
        }
    }
    return succeeded;
}

std::vector<OptiJournalEntry> OptimizerModel::Restore(const OptiItem& item,
                                                      const std::vector<OptiJournalEntry>& entries,
                                                      OptiPassResult& result) {
    // Registry entries are always handled here and never returned. Only Linux settings whose write
    // needs the superuser come back, so that they stay recorded.
    std::vector<OptiJournalEntry> left;
    for (const OptiJournalEntry& entry : entries) {
        if (entry.kind == "reg") {
            const std::size_t slash = entry.place.find('\\');
            const std::optional<OptiHive> hive = HiveFromName(entry.place.substr(0, slash));
            // An entry whose place has no backslash or names no known hive is skipped.
            if (!hive || slash == std::string::npos) continue;
            const std::string key = entry.place.substr(slash + 1);
            const std::optional<OptiValue> value = entry.data ? DecodeOptiValue(*entry.data) : std::nullopt;
            if (value) {
                m_registry.Write(*hive, key, entry.name, *value);
            } else if (!entry.data) {
                m_registry.Delete(*hive, key, entry.name);
            }
            continue;
        }
        auto setting = std::ranges::find_if(item.counterparts, [&](const OptiCounterpart& candidate) {
            return JournalKind(candidate.kind) == entry.kind && candidate.target == entry.place;
        });
        // An entry that names a setting no longer among the item's counterparts is dropped.
        if (setting == item.counterparts.end()) continue;
        // Already back (the helper put it back after an earlier pass): nothing to ask for.
        if (m_system.Read(*setting) == entry.data) continue;
        // Only NoRight keeps the entry. A write that is done or that fails is forgotten.
        if (m_system.Write(*setting, entry.data) == OptiSystem::WriteResult::NoRight) {
            result.privileged.push_back({*setting, entry.data});
            left.push_back(entry);
        }
    }
    return left;
}

std::optional<OptiPassResult> OptimizerModel::Pass(const std::vector<TOptiItemsForAdvanced>& selection) {
    const BusyScope busy(m_busy);
    if (!busy.Owned()) return std::nullopt;
    OptiPassResult result;
    std::optional<OptiJournal> loaded = m_journal.Load();
    // A journal that exists but cannot be read is never overwritten: optimising would then lose
    // the originals it holds, so the items are left as they are.
    const bool journalReadable = loaded.has_value();
    // A missing file loads as an empty journal. Only an unreadable one gives nothing and sets
    // journalReadable to false.
    OptiJournal journal = loaded.value_or(OptiJournal{});
    std::set<std::string> noNeed;
    {
        std::lock_guard lock(m_mutex);
        // The pass works on a copy, so the shared set changes only once, at the end.
        noNeed = m_noNeed;
    }
    auto ticked = [&](const std::string& title) {
        auto found = std::ranges::find(selection, title, &TOptiItemsForAdvanced::title);
        // An item that is absent from the selection counts as ticked.
        return found == selection.end() || found->ticked;
    };
    for (OptiCategory category : kOptiCategories) {
        result.rows.push_back({true, {}, std::string(CategoryTitle(category)), OptiStatus::None, -1, false, {}});
        for (const OptiItem& item : m_items) {
            if (item.category != category) continue;
            OptiRow row{false, item.id, item.title, OptiStatus::NotOptimized, 1, false, {}};
            if (ticked(item.title)) {
                // A ticked item that is already optimal is not written, unless alwaysWrite forces
                // the write.
                if (noNeed.contains(item.title) && !item.alwaysWrite) {
                    row.status = OptiStatus::NoNeed;
                    row.state = 0;
                } else if (journalReadable && Optimize(item, journal, result)) {
                    row.status = OptiStatus::Optimized;
                    row.state = 0;
                    row.optimizedByUs = true;
                    if (item.needsReboot) result.rebootNeeded = true;
                } else {
                    // This covers both an item that failed and an unreadable journal, which blocks
                    // every optimization in this pass.
                    ++result.failures;
                }
            } else if (const std::vector<OptiJournalEntry>* entries = journal.Find(item.id)) {
                // The originals the helper still has to put back stay recorded: declining the
                // helper, or a helper that fails, must not lose them.
                std::vector<OptiJournalEntry> left = Restore(item, *entries, result);
                journal.Forget(item.id);
                if (!left.empty()) journal.Record(item.id, std::move(left));
                // Saved after each restored item, so a later crash keeps what has already been put
                // back.
                m_journal.Save(journal);
                // What was put back decides the status: an original that was optimal already stays
                // on the no-need list.
                if (IsOptimal(item)) {
                    row.status = OptiStatus::NoNeed;
                    noNeed.insert(item.title);
                } else {
                    noNeed.erase(item.title);
                }
            } else if (noNeed.contains(item.title)) {
                // Optimal, but not by our hand: left as it is.
                row.status = OptiStatus::NoNeed;
            }
            row.linuxNote = LinuxNote(item);
            result.rows.push_back(std::move(row));
        }
    }
    // The pass only raises the flag; it never clears it.
    if (result.rebootNeeded) m_rebootNeeded.store(true);
    std::lock_guard lock(m_mutex);
    m_noNeed = std::move(noNeed);
    return result;
}

}  // namespace tessel
