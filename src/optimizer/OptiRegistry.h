#pragma once
// The registry as the optimizer sees it: three hives, values read and written with their type,
// and writability asked of the store instead of tried out. Detection only reads; the page and the
// tests hand the optimizer any implementation (the program's registry store, or one in a temp
// folder).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegFormat.h"

namespace tessel::platform {
class RegistryStore;
}

namespace tessel {

enum class OptiHive { CurrentUser, LocalMachine, ClassesRoot };

/// "HKCU", "HKLM" or "HKCR".
std::string_view HiveName(OptiHive hive);
std::optional<OptiHive> HiveFromName(std::string_view name);

/// One registry value with its type. `text` holds REG_SZ and REG_EXPAND_SZ data; `number` a
/// REG_DWORD; `bytes` REG_BINARY; `strings` REG_MULTI_SZ.
struct OptiValue {
    platform::RegType type = platform::RegType::None;
    std::string text;
    std::uint32_t number = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> strings;

    static OptiValue String(std::string text);
    static OptiValue Dword(std::uint32_t number);
    bool operator==(const OptiValue&) const = default;
};

class OptiRegistry {
public:
    virtual ~OptiRegistry() = default;
    /// Nothing when the key or value is missing or cannot be read.
    virtual std::optional<OptiValue> Read(OptiHive hive, std::string_view key, std::string_view name) const = 0;
    /// Writes the value, replacing one of another type; creates the key when missing.
    virtual bool Write(OptiHive hive, std::string_view key, std::string_view name, const OptiValue& value) = 0;
    /// True when the value is gone afterwards (also when it never existed).
    virtual bool Delete(OptiHive hive, std::string_view key, std::string_view name) = 0;
    /// Whether a write to the value could succeed; asked without writing.
    virtual bool Writable(OptiHive hive, std::string_view key, std::string_view name) const = 0;
};

/// The program's registry store. HKEY_CLASSES_ROOT is the merged view Windows builds from
/// HKLM\SOFTWARE\Classes and the user's classes; the store has no such view, so it is kept under
/// HKLM\SOFTWARE\Classes. The store has one view: the 32- and 64-bit views of a 64-bit system are
/// the same keys.
class StoreOptiRegistry : public OptiRegistry {
public:
    explicit StoreOptiRegistry(platform::RegistryStore& store) : m_store(store) {}
    std::optional<OptiValue> Read(OptiHive hive, std::string_view key, std::string_view name) const override;
    bool Write(OptiHive hive, std::string_view key, std::string_view name, const OptiValue& value) override;
    bool Delete(OptiHive hive, std::string_view key, std::string_view name) override;
    bool Writable(OptiHive hive, std::string_view key, std::string_view name) const override;

private:
    platform::RegistryStore& m_store;
};

}  // namespace tessel
