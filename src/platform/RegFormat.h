#pragma once
/// The text of a registry file (RegistryStore.h) as keys and typed values: parse, look up, edit,
/// serialize. No file access, so the fuzz target and the tests feed it bytes.
///
/// The text is the .reg export syntax, UTF-8 (a byte order mark is accepted, none is written),
/// LF or CR LF line ends:
///
///     Windows Registry Editor Version 5.00
///
///     [HKEY_CURRENT_USER\Software\Tessel]
///     @="default value"
///     "Setup Path"="C:\\Program Files\\Tessel"
///     "Count"=dword:0000000a
///     "Blob"=hex:01,02,ff
///     "List"=hex(7):61,00,00,00,00,00
///
/// Strings escape '\' and '"' with a backslash ("\n" is also read as a line break). `hex:` is
/// binary data and `hex(N):` data of type N (N in hex); hex lines may continue on the next line
/// after a trailing backslash. A string that the quoted form cannot carry (a line break, a zero
/// character, a cut UTF-16 unit) is written as `hex(1):`, so every value survives a round trip.
/// Lines that do not fit the syntax (comments, `[-Key]` and `"Name"=-` deletions, broken values)
/// are skipped. A key's ancestors always exist as keys of their own; a key named twice is one key
/// and a value named twice in a key keeps the later data.
///
/// Key paths and value names compare with ASCII letters folded and keep the case they were
/// created with. Key paths are split at '\' (empty components dropped); a component is 1 to 255
/// bytes with no control characters, a path has at most 512 components and 2048 bytes, and the
/// first component cannot start with '-'. Value names are at most 16383 bytes with no line break
/// or zero byte. The paths of all keys of a document add up to at most 32 MiB: keys past that are
/// not created (a parse skips them), which bounds what a hostile file can cost.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::platform {

/// Value types with the system's numbers; other numbers are kept as they are.
enum class RegType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Dword = 4,
    DwordBigEndian = 5,
    Link = 6,
    MultiString = 7,
    Qword = 11,
};

struct RegValue {
    std::string name;  ///< "" is the key's default value, written '@'
    RegType type = RegType::None;
    /// The bytes as the registry holds them: UTF-16LE with a zero unit at the end for strings,
    /// four little-endian bytes for a DWORD.
    std::string data;
    bool operator==(const RegValue&) const = default;
};

struct RegKey {
    std::string path;  ///< full path, components in the case they were created with
    std::vector<RegValue> values;
    bool operator==(const RegKey&) const = default;
};

class RegDocument {
public:
    /// Reads the text; malformed lines are skipped, never an error.
    static RegDocument Parse(std::string_view text);

    /// The header line, a blank line, then each key in tree order followed by its values and a
    /// blank line. Parse(Serialize()) gives an equal document.
    std::string Serialize() const;

    const RegKey* FindKey(std::string_view path) const;
    const RegValue* FindValue(std::string_view path, std::string_view name) const;

    /// Creates the key and its missing ancestors; true when it exists afterwards (false for a
    /// path that is not valid).
    bool CreateKey(std::string_view path);

    /// Sets a value, creating the key when missing. An existing value of that name (of any type)
    /// is replaced and keeps its place and the case of its name. False for an invalid path or name.
    bool SetValue(std::string_view path, std::string_view name, RegType type, std::string data);

    /// False when the key or value does not exist.
    bool DeleteValue(std::string_view path, std::string_view name);

    /// Deletes the key with all its subkeys; false when it does not exist.
    bool DeleteKey(std::string_view path);

    /// Names of the direct subkeys in tree order; "" gives the top-level keys.
    std::vector<std::string> SubKeyNames(std::string_view path) const;

    /// All keys in tree order.
    std::vector<const RegKey*> Keys() const;

    bool operator==(const RegDocument&) const = default;

private:
    RegKey* CreateKeyInternal(std::string_view path);

    // Ordered by the folded path with '\x01' between components, which puts every key right
    // before its subtree.
    std::map<std::string, RegKey> m_keys;
    std::size_t m_pathBytes = 0;  // the length of every key's path, summed
};

/// The components of a key path; nothing when the path is not valid (see above).
std::optional<std::vector<std::string_view>> SplitRegKeyPath(std::string_view path);

/// UTF-8 text as REG_SZ data (UTF-16LE plus a zero unit); invalid UTF-8 becomes U+FFFD.
std::string EncodeRegString(std::string_view utf8);

/// REG_SZ data as UTF-8: the units up to the first zero unit (an odd last byte is ignored).
std::string DecodeRegString(std::string_view data);

/// REG_MULTI_SZ data: each string with its zero unit, then one more zero unit.
std::string EncodeRegMultiString(const std::vector<std::string>& strings);

/// The strings of REG_MULTI_SZ data, up to the first empty one (a last string without its zero
/// unit counts).
std::vector<std::string> DecodeRegMultiString(std::string_view data);

/// Four little-endian bytes.
std::string EncodeRegDword(std::uint32_t value);

}  // namespace tessel::platform
