/*
 * Adapts the program's registry store to OptiRegistry by mapping the three hives onto the store's
 * roots, with HKCR kept under HKLM\SOFTWARE\Classes. Read finds a value's type by listing the key
 * and matching names case-insensitively (ASCII only), then calls the reader for that type. Write
 * calls Read first, so that a value of another type is removed before the new one is written.
 * Delete counts a value that is already gone as deleted.
 */
#include "optimizer/OptiRegistry.h"

#include <algorithm>

#include "platform/RegistryStore.h"

namespace tessel {

using platform::RegistryStore;
using platform::RegType;

namespace {

struct StorePath {
    RegistryStore::Root root;
    std::string key;
};

// ClassesRoot falls through to the prefix. For example, "txtfile\shell" becomes LocalMachine
// "SOFTWARE\Classes\txtfile\shell".
StorePath Locate(OptiHive hive, std::string_view key) {
    switch (hive) {
        case OptiHive::CurrentUser:
            return {RegistryStore::Root::CurrentUser, std::string(key)};
        case OptiHive::LocalMachine:
            return {RegistryStore::Root::LocalMachine, std::string(key)};
        case OptiHive::ClassesRoot:
            break;
    }
    return {RegistryStore::Root::LocalMachine, R"(SOFTWARE\Classes\)" + std::string(key)};
}

// Folds only ASCII letters, so "Start" equals "START" but other bytes must match exactly. Names of
// different lengths never match.
bool SameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

// Matches HiveFromName, which compares against these exact strings.
std::string_view HiveName(OptiHive hive) {
    switch (hive) {
        case OptiHive::CurrentUser:
            return "HKCU";
        case OptiHive::LocalMachine:
            return "HKLM";
        case OptiHive::ClassesRoot:
            break;
    }
    return "HKCR";
}

std::optional<OptiHive> HiveFromName(std::string_view name) {
    // Comparison is case-sensitive: "HKLM" is accepted, "hklm" is not.
    for (OptiHive hive : {OptiHive::CurrentUser, OptiHive::LocalMachine, OptiHive::ClassesRoot}) {
        if (HiveName(hive) == name) return hive;
    }
    return std::nullopt;
}

OptiValue OptiValue::String(std::string text) {
    OptiValue value;
    value.type = RegType::String;
    value.text = std::move(text);
    return value;
}

OptiValue OptiValue::Dword(std::uint32_t number) {
    OptiValue value;
    value.type = RegType::Dword;
    value.number = number;
    return value;
}

std::optional<OptiValue> StoreOptiRegistry::Read(OptiHive hive, std::string_view key, std::string_view name) const {
    const StorePath where = Locate(hive, key);
    // Stays None when no listed name matches, and the default branch turns that into nothing. If
    // several names match without regard to case, the last one's type wins.
    RegType type = RegType::None;
    for (const RegistryStore::ValueInfo& info : m_store.EnumValues(where.root, where.key)) {
        if (SameName(info.name, name)) type = info.type;
    }
    OptiValue value;
    value.type = type;
    switch (type) {
        case RegType::String:
        case RegType::ExpandString:
            // If the type was found but the typed read fails, the value is reported as nothing,
            // the same as a missing value.
            if (auto text = m_store.ReadString(where.root, where.key, name)) {
                value.text = std::move(*text);
                return value;
            }
            return std::nullopt;
        case RegType::Dword:
            if (auto number = m_store.ReadDword(where.root, where.key, name)) {
                value.number = *number;
                return value;
            }
            return std::nullopt;
        case RegType::Binary:
            if (auto bytes = m_store.ReadBinary(where.root, where.key, name)) {
                value.bytes = std::move(*bytes);
                return value;
            }
            return std::nullopt;
        case RegType::MultiString:
            if (auto strings = m_store.ReadMultiString(where.root, where.key, name)) {
                value.strings = std::move(*strings);
                return value;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

bool StoreOptiRegistry::Write(OptiHive hive, std::string_view key, std::string_view name, const OptiValue& value) {
    const StorePath where = Locate(hive, key);
    // A value of another type is removed first, so the new one never sits beside it.
    if (std::optional<OptiValue> old = Read(hive, key, name); old && old->type != value.type) {
        m_store.DeleteValue(where.root, where.key, name);
    }
    switch (value.type) {
        // The store writes no REG_EXPAND_SZ; the text goes back as REG_SZ.
        case RegType::String:
        case RegType::ExpandString:
            return m_store.WriteString(where.root, where.key, name, value.text);
        case RegType::Dword:
            return m_store.WriteDword(where.root, where.key, name, value.number);
        case RegType::Binary:
            return m_store.WriteBinary(where.root, where.key, name, value.bytes);
        case RegType::MultiString:
            return m_store.WriteMultiString(where.root, where.key, name, value.strings);
        default:
            return false;
    }
}

bool StoreOptiRegistry::Delete(OptiHive hive, std::string_view key, std::string_view name) {
    const StorePath where = Locate(hive, key);
    // A failed delete still succeeds when no value of that name remains, even when matched without
    // regard to case. This covers a key or value that never existed.
    if (m_store.DeleteValue(where.root, where.key, name)) return true;
    const auto values = m_store.EnumValues(where.root, where.key);
    return std::ranges::none_of(values,
                                [&](const RegistryStore::ValueInfo& info) { return SameName(info.name, name); });
}

// Only the hive's root decides: the key and value name are not consulted, so every key under one
// hive gives the same answer.
bool StoreOptiRegistry::Writable(OptiHive hive, std::string_view key, std::string_view) const {
    return m_store.IsWritable(Locate(hive, key).root);
}

}  // namespace tessel
