#pragma once
/// The registry of the program: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER stand in as the text
/// files "HKEY_LOCAL_MACHINE.reg" and "HKEY_CURRENT_USER.reg" in the registry folder, in the .reg
/// export syntax of RegFormat.h.
///
/// The folder is `$TESSEL_REGISTRY_DIR`, else `$XDG_CONFIG_HOME/tessel/registry` (when that is an
/// absolute path), else `~/.config/tessel/registry` (DefaultFolder); it is created with mode 0700
/// on the first write.
///
/// - Key paths and value names compare with ASCII letters folded and keep the case they were
///   created with. A path may start with the root's own name ("HKEY_CURRENT_USER\Software" or
///   "HKCU\Software" under CurrentUser) or not; a path that names another root is refused.
///   "" is the root key itself, which always exists.
/// - There is no cache: every call reads the file, every write rewrites it through
///   UpdateFileLocked (AtomicFile.h), so concurrent writers lose nothing and a crash never leaves
///   half a file.
/// - Values are kept with their type: a read of another type finds nothing (ReadString accepts
///   REG_SZ and REG_EXPAND_SZ). Reads give nothing when the file, key or value is missing, or the
///   file is unreadable or larger than kMaxAtomicFileSize.
/// - Writes create the key (and its ancestors) when missing and return false when the file could
///   not be written, the path or name is not valid (see RegFormat.h), or the file exists but
///   cannot be read (it is then left alone).
/// Writes are traced in the "settings" category with key and value name, never the data.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegFormat.h"

namespace tessel::platform {

class RegistryStore {
public:
    enum class Root { LocalMachine, CurrentUser };

    struct ValueInfo {
        std::string name;  ///< "" is the default value
        RegType type = RegType::None;
        bool operator==(const ValueInfo&) const = default;
    };

    /// A store on `folder` (created on the first write).
    explicit RegistryStore(std::filesystem::path folder);

    /// The registry folder of this user from the environment (see above); nothing when neither
    /// variable nor a home folder is known.
    static std::optional<std::filesystem::path> DefaultFolder();

    /// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
    static std::string_view RootName(Root root);

    /// The file that holds the root's keys.
    std::filesystem::path FilePath(Root root) const;
    const std::filesystem::path& Folder() const { return m_folder; }

    /// Whether writes to the root could succeed, asked of the file system without writing: the
    /// root's file is writable, or it is missing and the nearest existing folder on the way to it
    /// is writable. The superuser may write anything.
    bool IsWritable(Root root) const;

    /// Creates the key and its missing ancestors; true when it exists afterwards.
    bool CreateKey(Root root, std::string_view path);
    bool KeyExists(Root root, std::string_view path) const;

    std::optional<std::string> ReadString(Root root, std::string_view path, std::string_view name) const;
    /// Writes a REG_SZ value (UTF-8 in, UTF-16 in the registry as the system keeps it).
    bool WriteString(Root root, std::string_view path, std::string_view name, std::string_view value);

    std::optional<std::uint32_t> ReadDword(Root root, std::string_view path, std::string_view name) const;
    bool WriteDword(Root root, std::string_view path, std::string_view name, std::uint32_t value);

    std::optional<std::vector<std::uint8_t>> ReadBinary(Root root, std::string_view path, std::string_view name) const;
    bool WriteBinary(Root root, std::string_view path, std::string_view name, std::span<const std::uint8_t> value);

    /// The strings of a REG_MULTI_SZ value, up to the first empty one.
    std::optional<std::vector<std::string>> ReadMultiString(Root root, std::string_view path,
                                                            std::string_view name) const;
    /// False for a list holding an empty string, which REG_MULTI_SZ cannot carry.
    bool WriteMultiString(Root root, std::string_view path, std::string_view name,
                          const std::vector<std::string>& value);

    /// False when the key or value does not exist.
    bool DeleteValue(Root root, std::string_view path, std::string_view name);
    /// Deletes the key with all its subkeys; false when it does not exist or is the root itself.
    bool DeleteKey(Root root, std::string_view path);

    /// Names of the key's direct subkeys (empty when the key is missing).
    std::vector<std::string> EnumSubKeys(Root root, std::string_view path) const;
    /// Names and types of the key's values in the order they were created.
    std::vector<ValueInfo> EnumValues(Root root, std::string_view path) const;

private:
    std::optional<RegDocument> Load(Root root) const;
    /// The data of the value when it has one of the two types.
    std::optional<std::string> ReadData(Root root, std::string_view path, std::string_view name, RegType type,
                                        RegType otherType) const;
    bool SetValue(Root root, std::string_view path, std::string_view name, RegType type, std::string data);
    /// Runs `edit` on the root's document under the file's lock; writes when it returns true and
    /// changed the text. `createsFile`: the edit may create the folder and file.
    bool Update(Root root, bool createsFile, const std::function<bool(RegDocument&)>& edit);

    std::filesystem::path m_folder;
};

}  // namespace tessel::platform
