/*
 * Runs OptimizerModel on 6.1 facts against a file-backed RegistryStore in a temporary folder and
 * MapSystem, which keeps the Linux-side settings in a map. Each test calls Detect, then Pass with
 * a selection built by Select. It then checks the row statuses, the hive files, the map and the
 * journal that the model writes under the registry folder. GuardedRegistry can make keys read-only
 * or run code in the middle of a write, which covers failure counting and the refusal of nested
 * calls. Together the tests pin down that detection writes nothing, that restore brings back exact
 * originals, and that sysctls the process may not write come back in the pass result.
 */
#include "optimizer/OptimizerModel.h"

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "platform/RegistryStore.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using platform::RegistryStore;

constexpr const char* kDesktop = R"(Control Panel\Desktop)";
constexpr const char* kExplorer = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer)";
constexpr const char* kPolicies = R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)";
constexpr const char* kMemory = R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)";

// The Linux settings as a map; "absent" is a missing entry.
class MapSystem : public OptiSystem {
public:
    // Every kind except MountReport is reported available.
    bool Available(const OptiCounterpart& setting) const override {
        return setting.kind != OptiCounterpart::Kind::MountReport;
    }
    std::optional<std::string> Read(const OptiCounterpart& setting) const override {
        auto found = values.find(setting.target);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    // A nullopt value erases the entry. Without sysctlRight, a Sysctl write returns NoRight and
    // leaves the map as it was, which is what makes the model pass those writes on.
    WriteResult Write(const OptiCounterpart& setting, const std::optional<std::string>& value) override {
        if (setting.kind == OptiCounterpart::Kind::Sysctl && !sysctlRight) return WriteResult::NoRight;
        if (value) {
            values[setting.target] = *value;
        } else {
            values.erase(setting.target);
        }
        return WriteResult::Done;
    }
    std::string Describe(const OptiCounterpart& setting) const override { return setting.target; }

    std::map<std::string, std::string> values;
    // Defaults to true; tests clear it to act as a user without the right to change sysctls.
    bool sysctlRight = true;
};

// The store with keys that refuse writes, and a hook run before each write.
class GuardedRegistry : public StoreOptiRegistry {
public:
    using StoreOptiRegistry::StoreOptiRegistry;
    // The hook runs before the read-only check, so it fires even for a write that will be refused.
    bool Write(OptiHive hive, std::string_view key, std::string_view name, const OptiValue& value) override {
        if (beforeWrite) beforeWrite();
        return !ReadOnly(key) && StoreOptiRegistry::Write(hive, key, name, value);
    }
    bool Delete(OptiHive hive, std::string_view key, std::string_view name) override {
        return !ReadOnly(key) && StoreOptiRegistry::Delete(hive, key, name);
    }
    // Writable reports the same refusal, so detection can see that a value cannot be written
    // without trying a write.
    bool Writable(OptiHive hive, std::string_view key, std::string_view name) const override {
        return !ReadOnly(key) && StoreOptiRegistry::Writable(hive, key, name);
    }
    // A prefix match, so marking a key also covers its subkeys; an empty readOnlyKey marks
    // nothing.
    bool ReadOnly(std::string_view key) const { return !readOnlyKey.empty() && key.starts_with(readOnlyKey); }

    std::string readOnlyKey;
    std::function<void()> beforeWrite;
};

class OptimizerModelTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir exists before store, and the journal path
    // lies inside the store's folder.
    OptimizerModelTest()
        : store(dir.Path() / "registry"),
          registry(store),
          model(OptiFacts{6, 1, "7", 512}, registry, system,
                OptiJournalFile(dir.Path() / "registry" / std::string(kOptiJournalFileName))) {}

    // Heading rows are skipped; a repeated id keeps the status of its last row.
    std::map<std::string, OptiStatus> Statuses(const std::vector<OptiRow>& rows) {
        std::map<std::string, OptiStatus> statuses;
        for (const OptiRow& row : rows) {
            if (!row.heading) statuses[row.id] = row.status;
        }
        return statuses;
    }
    // Matches items by title, not id: every item gets ticked, flipped for ids in except, so
    // Select(false, {x}) ticks only x.
    std::vector<TOptiItemsForAdvanced> Select(bool ticked, const std::set<std::string>& except = {}) {
        std::vector<TOptiItemsForAdvanced> selection;
        for (const OptiItem& item : model.Items()) {
            selection.push_back({item.title, except.contains(item.id) ? !ticked : ticked});
        }
        return selection;
    }
    // Joins both hive files so a whole before-and-after comparison is one string compare.
    std::string Snapshot() {
        std::string all;
        for (auto root : {RegistryStore::Root::LocalMachine, RegistryStore::Root::CurrentUser}) {
            all += test::ReadFile(store.FilePath(root)) + "\n--\n";
        }
        return all;
    }

    test::TempDir dir;
    RegistryStore store;
    GuardedRegistry registry;
    MapSystem system;
    OptimizerModel model;
};

TEST_F(OptimizerModelTest, IconCacheReadsTheTextAsANumber) {
    // The cut-off is 2000: 1999, non-numeric text, empty text and a missing value all read as not
    // optimised.
    const std::pair<std::optional<std::string>, OptiStatus> kCases[] = {
        {"3000", OptiStatus::NoNeed},      {"2000", OptiStatus::NoNeed},   {"1999", OptiStatus::NotOptimized},
        {"abc", OptiStatus::NotOptimized}, {"", OptiStatus::NotOptimized}, {std::nullopt, OptiStatus::NotOptimized},
    };
    for (const auto& [text, status] : kCases) {
        // Deleting first keeps each case independent of the one before.
        store.DeleteValue(RegistryStore::Root::LocalMachine, kExplorer, "Max Cached Icons");
        if (text) store.WriteString(RegistryStore::Root::LocalMachine, kExplorer, "Max Cached Icons", *text);
        EXPECT_EQ(Statuses(*model.Detect())["filesystem.7"], status) << text.value_or("(missing)");
    }
}

TEST_F(OptimizerModelTest, DetectionWritesNothing) {
    store.WriteString(RegistryStore::Root::CurrentUser, kDesktop, "AutoEndTasks", "0");
    store.WriteDword(RegistryStore::Root::LocalMachine, kMemory, "IoPageLockLimit", 5);
    system.values["net/ipv4/tcp_sack"] = "0";
    const std::string before = Snapshot();
    const auto systemBefore = system.values;
    const std::vector<OptiRow> rows = *model.Detect();
    // Detect returns four rows beyond the items, one heading per category.
    EXPECT_EQ(rows.size(), 4u + model.Items().size());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(system.values, systemBefore);
    // Detection must not even create the journal file.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "registry" / std::string(kOptiJournalFileName)));
    // With these non-optimal values and everything else absent, every item counts as open.
    EXPECT_EQ(CountOptiRows(rows).count, static_cast<int>(model.Items().size()));
}

TEST_F(OptimizerModelTest, OptimiseThenRestoreGivesBackTheExactOriginals) {
    // One value of the wrong type, one odd value, the rest absent.
    store.WriteString(RegistryStore::Root::CurrentUser, kDesktop, "ForegroundLockTimeout", "5");
    store.WriteDword(RegistryStore::Root::LocalMachine, kMemory, "LargeSystemCache", 1);
    store.WriteString(RegistryStore::Root::LocalMachine, kExplorer, "Max Cached Icons", "abc");
    system.values["net/ipv4/tcp_sack"] = "0";
    // Captures every registry value the optimize writes touch before any pass, as the reference
    // for the restore below.
    std::vector<std::tuple<OptiHive, std::string, std::string, std::optional<OptiValue>>> originals;
    for (const OptiItem& item : model.Items()) {
        for (const OptiWrite& write : item.optimize) {
            originals.emplace_back(write.hive, write.key, write.name, registry.Read(write.hive, write.key, write.name));
        }
    }
    model.Detect();
    const OptiPassResult optimised = *model.Pass(Select(true));
    EXPECT_EQ(optimised.failures, 0);
    EXPECT_TRUE(optimised.rebootNeeded);
    for (const auto& [id, status] : Statuses(optimised.rows)) EXPECT_EQ(status, OptiStatus::Optimized) << id;
    // The string "5" is replaced by Dword 0, so optimising can change a value's type and restore
    // must bring the string back.
    EXPECT_EQ(registry.Read(OptiHive::CurrentUser, kDesktop, "ForegroundLockTimeout"), OptiValue::Dword(0));
    EXPECT_FALSE(registry.Read(OptiHive::LocalMachine, kMemory, "LargeSystemCache"));
    EXPECT_EQ(system.values["net/ipv4/tcp_sack"], "1");
    // The pass also adds DefaultTimeoutStopSec to the map through MapSystem.
    EXPECT_EQ(system.values["DefaultTimeoutStopSec"], "10s");
    // A fresh Detect finds nothing left to optimise.
    EXPECT_EQ(CountOptiRows(*model.Detect()).count, 0);
    EXPECT_EQ(model.Preview("system.3", false), OptiStatus::WillRestore);

    // Unticking everything restores: values absent before are deleted again, and "abc" and the
    // string "5" return unchanged.
    const OptiPassResult restored = *model.Pass(Select(false));
    for (const auto& [id, status] : Statuses(restored.rows)) EXPECT_EQ(status, OptiStatus::NotOptimized) << id;
    for (const auto& [hive, key, name, value] : originals) {
        EXPECT_EQ(registry.Read(hive, key, name), value) << key << R"(\)" << name;
    }
    // Only tcp_sack existed before, so every entry the first pass added is gone.
    EXPECT_EQ(system.values, (std::map<std::string, std::string>{{"net/ipv4/tcp_sack", "0"}}));
    // Once the journal entry is gone, the unticked preview is plain NotOptimized again.
    EXPECT_EQ(model.Preview("system.3", false), OptiStatus::NotOptimized);
}

// An item the model never wrote and the user leaves unticked is not touched, even when its value
// is not optimal.
TEST_F(OptimizerModelTest, UntickedItemsWeNeverChangedAreNotWritten) {
    store.WriteString(RegistryStore::Root::CurrentUser, kDesktop, "AutoEndTasks", "0");
    store.WriteDword(RegistryStore::Root::CurrentUser, kDesktop, "ForegroundLockTimeout", 0);  // optimal already
    store.WriteDword(RegistryStore::Root::CurrentUser, kPolicies, "NoDriveTypeAutoRun", 145);
    const std::string before = Snapshot();
    model.Detect();
    // system.3 reads as already optimal, system.4 does not; both are unticked.
    EXPECT_EQ(model.Preview("system.3", false), OptiStatus::NoNeed);
    EXPECT_EQ(model.Preview("system.4", false), OptiStatus::NotOptimized);
    const OptiPassResult result = *model.Pass(Select(false));
    // Both hive files are byte-for-byte unchanged, and the map stays empty.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(system.values.empty());
    EXPECT_EQ(Statuses(result.rows)["system.3"], OptiStatus::NoNeed);
    EXPECT_EQ(Statuses(result.rows)["system.4"], OptiStatus::NotOptimized);
    EXPECT_FALSE(result.rebootNeeded);
}

TEST_F(OptimizerModelTest, NoNeedItemsAreNotRewrittenExceptAutorun) {
    store.WriteDword(RegistryStore::Root::CurrentUser, kDesktop, "ForegroundLockTimeout", 0);
    store.WriteDword(RegistryStore::Root::CurrentUser, kPolicies, "NoDriveTypeAutoRun", 221);
    model.Detect();
    // OnNoNeedList is queried with title text, as Select is.
    EXPECT_TRUE(model.OnNoNeedList("当应用程序请求用户输入或获得焦点时，立即成为当前最上层的窗体"));
    EXPECT_EQ(model.Preview("system.3", true), OptiStatus::NoNeed);
    EXPECT_EQ(model.Preview("system.4", true), OptiStatus::WillOptimize);
    // Ticks only system.3 and filesystem.8: system.3 stays NoNeed and is neither written nor
    // journaled, while filesystem.8 is rewritten over 221 and journals dw:221 as its original.
    const OptiPassResult result = *model.Pass(Select(false, {"system.3", "filesystem.8"}));
    EXPECT_EQ(Statuses(result.rows)["system.3"], OptiStatus::NoNeed);
    EXPECT_EQ(Statuses(result.rows)["filesystem.8"], OptiStatus::Optimized);
    // Only the autorun item was recorded: it was written, the other one was not touched.
    const OptiJournal journal = *OptiJournalFile(dir.Path() / "registry" / std::string(kOptiJournalFileName)).Load();
    EXPECT_EQ(journal.Find("system.3"), nullptr);
    ASSERT_NE(journal.Find("filesystem.8"), nullptr);
    EXPECT_EQ(journal.Find("filesystem.8")->front().data, "dw:221");
    // Optimising the autorun item also sets its desktop counterpart in the map.
    EXPECT_EQ(system.values["org.gnome.desktop.media-handling autorun-never"], "true");

    // Unticked, the autorun item goes back to its recorded original, which was optimal itself.
    const OptiPassResult undone = *model.Pass(Select(false));
    // Restoring puts back dw:221, which is optimal itself, so the row reads NoNeed, and the
    // desktop entry that was absent is erased.
    EXPECT_EQ(Statuses(undone.rows)["filesystem.8"], OptiStatus::NoNeed);
    EXPECT_EQ(registry.Read(OptiHive::CurrentUser, kPolicies, "NoDriveTypeAutoRun"), OptiValue::Dword(221));
    EXPECT_FALSE(system.values.contains("org.gnome.desktop.media-handling autorun-never"));
}

TEST_F(OptimizerModelTest, ReadOnlyKeyCountsAFailure) {
    // Every key under Memory Management refuses writes, so system.5 cannot be optimised.
    registry.readOnlyKey = kMemory;
    model.Detect();
    // Only system.5 and system.3 are ticked; the failed system.5 stays NotOptimized.
    const OptiPassResult result = *model.Pass(Select(false, {"system.5", "system.3"}));
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(Statuses(result.rows)["system.5"], OptiStatus::NotOptimized);
    EXPECT_EQ(Statuses(result.rows)["system.3"], OptiStatus::Optimized);
    // The number is padded with a space on each side; every item except the optimised system.3
    // remains open.
    EXPECT_EQ(CountOptiRows(result.rows).number, " " + std::to_string(model.Items().size() - 1) + " ");
}

TEST_F(OptimizerModelTest, UnwritableConnectionValuesLeaveNothingToOptimise) {
    // While the key is writable, network.6 needs optimising.
    EXPECT_EQ(Statuses(*model.Detect())["network.6"], OptiStatus::NotOptimized);
    registry.readOnlyKey = R"(SOFTWARE\Microsoft\Internet Explorer)";
    const std::string before = Snapshot();
    // Once the key is read-only, Detect reports NoNeed, since nothing could be written, and still
    // writes nothing.
    EXPECT_EQ(Statuses(*model.Detect())["network.6"], OptiStatus::NoNeed);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(OptimizerModelTest, SysctlsWithoutTheRightAreHandedOn) {
    system.sysctlRight = false;
    model.Detect();
    // network.2's sysctls return NoRight, so both come back in privileged, in order, with the
    // first carrying "0"; they do not count as failures.
    const OptiPassResult result = *model.Pass(Select(false, {"network.2"}));
    EXPECT_EQ(result.failures, 0);
    ASSERT_EQ(result.privileged.size(), 2u);
    EXPECT_EQ(result.privileged[0].setting.target, "net/ipv4/ip_no_pmtu_disc");
    EXPECT_EQ(result.privileged[0].value, "0");
    EXPECT_EQ(result.privileged[1].setting.target, "net/ipv4/tcp_mtu_probing");
}

TEST_F(OptimizerModelTest, ARestoreLeftToTheHelperKeepsItsOriginals) {
    system.values["net/ipv4/ip_no_pmtu_disc"] = "1";
    model.Detect();
    // With the right, the sysctls are written directly and nothing is handed on.
    ASSERT_TRUE(model.Pass(Select(false, {"network.2"}))->privileged.empty());
    ASSERT_NE(system.values["net/ipv4/ip_no_pmtu_disc"], "1");

    // Unticked without the right: the sysctls go to the helper, and their originals stay recorded
    // however the helper fares.
    system.sysctlRight = false;
    // Restoring without the right hands both sysctls on, the first with its recorded original "1".
    const OptiPassResult declined = *model.Pass(Select(false));
    ASSERT_EQ(declined.privileged.size(), 2u);
    EXPECT_EQ(declined.privileged[0].value, "1");
    const auto journalFile = dir.Path() / "registry" / std::string(kOptiJournalFileName);
    const OptiJournal kept = *OptiJournalFile(journalFile).Load();
    ASSERT_NE(kept.Find("network.2"), nullptr);
    EXPECT_EQ(kept.Find("network.2")->size(), 2u) << "only the sysctls are left to put back";
    // Until the helper acts, the item reads NotOptimized, yet unticking still previews a restore
    // because the journal entry remains.
    EXPECT_EQ(Statuses(*model.Detect())["network.2"], OptiStatus::NotOptimized);
    EXPECT_EQ(model.Preview("network.2", false), OptiStatus::WillRestore);

    // The helper put them back: the next pass finds nothing left to ask for and forgets the item.
    system.values["net/ipv4/ip_no_pmtu_disc"] = "1";
    system.values.erase("net/ipv4/tcp_mtu_probing");
    // The map already holds the originals ("1", tcp_mtu_probing absent), so the pass has nothing
    // to hand on and drops network.2 from the journal.
    const OptiPassResult after = *model.Pass(Select(false));
    EXPECT_TRUE(after.privileged.empty());
    EXPECT_EQ(OptiJournalFile(journalFile).Load()->Find("network.2"), nullptr);
}

TEST_F(OptimizerModelTest, SecondRunWhileBusyIsRefused) {
    std::optional<std::optional<std::vector<OptiRow>>> nested;
    std::optional<bool> nestedPass;
    // The hook runs inside the outer Pass's first write while the model is busy; the nested Detect
    // and Pass must both be refused.
    registry.beforeWrite = [&] {
        // Only the first write triggers the nested calls, so they are made once.
        if (nested) return;
        nested = model.Detect();
        nestedPass = model.Pass({}).has_value();
        EXPECT_TRUE(model.Busy());
    };
    model.Detect();
    ASSERT_TRUE(model.Pass(Select(true)));
    ASSERT_TRUE(nested);
    EXPECT_FALSE(*nested);
    EXPECT_FALSE(*nestedPass);
    // The busy state ends with the outer Pass, and Detect works again.
    EXPECT_FALSE(model.Busy());
    EXPECT_TRUE(model.Detect());
}

TEST_F(OptimizerModelTest, UnreadableJournalStopsOptimising) {
    // A folder where the journal file should be: it exists but cannot be read as a file.
    std::filesystem::create_directories(dir.Path() / "registry" / std::string(kOptiJournalFileName));
    const std::string before = Snapshot();
    model.Detect();
    // Every item fails and no hive changes: without a readable journal the model writes nothing,
    // so no value is overwritten without a record of its original.
    const OptiPassResult result = *model.Pass(Select(true));
    EXPECT_EQ(result.failures, static_cast<int>(model.Items().size()));
    EXPECT_EQ(Snapshot(), before);
    // RebootNeeded stays false after a pass that wrote nothing.
    EXPECT_FALSE(model.RebootNeeded());
}

TEST(OptiCountLine, AllDoneOrCount) {
    // A heading plus one NoNeed row leaves nothing open, which yields the allDone text.
    const std::vector<OptiRow> done = {{true, {}, "h", OptiStatus::None, -1, false, {}},
                                       {false, "a", "a", OptiStatus::NoNeed, 0, false, {}}};
    EXPECT_EQ(CountOptiRows(done).allDone,
              "您已经全部优化过了！如果对优化效果不满意，可以取消选择需要撤销优化的项目，再点击\"设置\"按钮。");
    std::vector<OptiRow> open = done;
    open.push_back({false, "b", "b", OptiStatus::NotOptimized, 1, false, {}});
    open.push_back({false, "c", "c", OptiStatus::NotOptimized, 1, false, {}});
    // Two NotOptimized rows give the count 2, and the line is split into before, number and after,
    // with allDone empty.
    const OptiCountLine line = CountOptiRows(open);
    EXPECT_TRUE(line.allDone.empty());
    EXPECT_EQ(line.before + line.number + line.after,
              "当前您共有 2 个可优化项。请选择需要优化的项目，未选择的项目将恢复到系统默认值。");
}

}  // namespace
}  // namespace tessel
