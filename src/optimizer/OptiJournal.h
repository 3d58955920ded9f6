#pragma once
// The journal of original values. The first time the optimizer changes an item it records what
// each value it is about to write held before (or that it was absent), for the registry and for
// the Linux settings alike; undoing the item puts exactly that back and forgets the record. Items
// with no record were never changed by us and are never written when they are unticked, so what
// the user or an administrator set stays as it is.
//
// File format (UTF-8 text, one record per line, fields separated by a tab; '%', tabs, line breaks
// and other control characters inside a field are written as %XX):
//   TesselOptimizerJournal 1
//   item <TAB> <item id>
//   value <TAB> <kind> <TAB> <place> <TAB> <name> <TAB> + or - <TAB> <data>
// A "value" line belongs to the item line above it; "-" records an absent value. Lines that do
// not parse are skipped, so a damaged line costs that record and no more.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "optimizer/OptiRegistry.h"

namespace tessel {

/// One recorded value. Kinds: "reg" (place "HKLM\<key>", name the value name, data EncodeOptiValue),
/// "sysctl" (place the path under the sysctl root), "dropin" (place the drop-in's file name, data
/// its whole text), "desktop" (place the schema, name the key, data GVariant text).
struct OptiJournalEntry {
    std::string kind;
    std::string place;
    std::string name;
    std::optional<std::string> data;
    bool operator==(const OptiJournalEntry&) const = default;
};

class OptiJournal {
public:
    static OptiJournal Parse(std::string_view text);
    std::string Serialize() const;

    /// The record of an item; null when it has none.
    const std::vector<OptiJournalEntry>* Find(std::string_view itemId) const;
    /// Records the item's original values unless it has a record already (the first record is the
    /// original; later ones would only record our own values). False when it had one.
    bool Record(std::string_view itemId, std::vector<OptiJournalEntry> entries);
    void Forget(std::string_view itemId);
    bool Empty() const { return m_items.empty(); }

    bool operator==(const OptiJournal&) const = default;

private:
    std::vector<std::pair<std::string, std::vector<OptiJournalEntry>>> m_items;
};

/// "sz:<text>", "dw:<decimal>", "bin:<hex>", "multi:<strings joined by NUL>"; a REG_EXPAND_SZ
/// keeps its text as "expand:<text>".
std::string EncodeOptiValue(const OptiValue& value);
std::optional<OptiValue> DecodeOptiValue(std::string_view text);

/// The journal's file beside the registry files.
inline constexpr std::string_view kOptiJournalFileName = "Optimizer.journal";

/// Reads and rewrites the journal file atomically.
class OptiJournalFile {
public:
    explicit OptiJournalFile(std::filesystem::path path) : m_path(std::move(path)) {}
    /// The journal; empty when the file is missing; nothing when it exists but cannot be read.
    std::optional<OptiJournal> Load() const;
    /// Writes the journal (creating the folder); false when it could not be written.
    bool Save(const OptiJournal& journal) const;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace tessel
