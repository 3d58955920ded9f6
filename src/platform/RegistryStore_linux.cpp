/*
 * Keeps each root as a .reg text file in the folder and does every operation through a freshly
 * parsed RegDocument. Each public call first turns its path into a document path with FullPath,
 * which puts the root's own name in front and refuses paths that name another root. Reads Load the
 * file and query the document. Writes pass an edit to Update, which parses the old text under
 * UpdateFileLocked, applies the edit and hands back new text only when it differs. Typed reads
 * share ReadData, which filters by type; typed writes share SetValue, which traces the key and
 * value name. The folder is the only state kept between calls.
 */
#include "platform/RegistryStore.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "platform/AtomicFile.h"

namespace tessel::platform {
namespace {

// Both the long and the short name of a root are listed so that FullPath can strip either form. An
// entry with no root makes a path that starts with it invalid, instead of a subkey with that name.
struct RootAlias {
    std::string_view name;
    std::optional<RegistryStore::Root> root;  // nothing: a root this store does not hold
};

// Only the first component of a path is matched, case folded; a first component not listed here is
// an ordinary subkey of the root being addressed.
constexpr RootAlias kRootAliases[] = {
    {"HKEY_LOCAL_MACHINE", RegistryStore::Root::LocalMachine},
    {"HKLM", RegistryStore::Root::LocalMachine},
    {"HKEY_CURRENT_USER", RegistryStore::Root::CurrentUser},
    {"HKCU", RegistryStore::Root::CurrentUser},
    {"HKEY_CLASSES_ROOT", std::nullopt},
    {"HKCR", std::nullopt},
    {"HKEY_USERS", std::nullopt},
    {"HKU", std::nullopt},
    {"HKEY_CURRENT_CONFIG", std::nullopt},
    {"HKCC", std::nullopt},
    {"HKEY_PERFORMANCE_DATA", std::nullopt},
    {"HKEY_DYN_DATA", std::nullopt},
};

// Folds only A to Z, the same folding RegFormat uses; bytes of multi-byte UTF-8 are compared as
// they are.
bool EqualsNoCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(left[i]) != fold(right[i])) return false;
    }
    return true;
}

// The document path of a key: the root's name, then the path without any root name of its own.
std::optional<std::string> FullPath(RegistryStore::Root root, std::string_view path) {
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    // With no backslash, find gives npos and the whole path is the first component, so "HKCU"
    // alone is matched too.
    const std::string_view first = path.substr(0, path.find('\\'));
    for (const auto& alias : kRootAliases) {
        if (!EqualsNoCase(first, alias.name)) continue;
        // A nullopt alias never equals a root, so "HKCR\x" fails under either root, and
        // "HKLM\Software" fails under CurrentUser.
        if (alias.root != root) return std::nullopt;
        // Only the name is removed: "HKCU\Software" leaves "\Software", and the doubled backslash
        // in `joined` is dropped by SplitRegKeyPath as an empty component.
        path.remove_prefix(first.size());
        break;
    }
    // Rebuilt from its components, so a doubled or trailing backslash names the same key.
    const std::string joined = std::string(RegistryStore::RootName(root)) + "\\" + std::string(path);
    const auto components = SplitRegKeyPath(joined);
    if (!components) return std::nullopt;
    std::string full;
    for (const auto component : *components) {
        if (!full.empty()) full.push_back('\\');
        full += component;
    }
    return full;
}

// Creates the folder and its missing parents with mode 0700: the registry is private to the user.
bool EnsureFolder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        // EEXIST lets folders that already exist pass, including "/" as the first component of an
        // absolute path; they keep their mode. Only new folders get 0700, as reduced by the umask.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            TESSEL_TRACE("settings", "cannot create registry folder " << partial << ": errno " << errno);
            return false;
        }
    }
    return true;
}

std::optional<std::string> HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    struct passwd entry {};
    struct passwd* result = nullptr;
    // An entry that does not fit this buffer makes getpwuid_r fail, which gives nothing.
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir &&
        *result->pw_dir) {
        return std::string(result->pw_dir);
    }
    return std::nullopt;
}

}  // namespace

// Touches nothing on disk; the folder is only made by the first write.
RegistryStore::RegistryStore(std::filesystem::path folder) : m_folder(std::move(folder)) {}

std::optional<std::filesystem::path> RegistryStore::DefaultFolder() {
    if (const char* folder = std::getenv("TESSEL_REGISTRY_DIR"); folder && *folder)
        return std::filesystem::path(folder);
    // $TESSEL_REGISTRY_DIR is taken even when it is relative, but $XDG_CONFIG_HOME only when it
    // starts with '/'.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        return std::filesystem::path(config) / "tessel" / "registry";
    }
    if (const auto home = HomeFolder()) return std::filesystem::path(*home) / ".config" / "tessel" / "registry";
    return std::nullopt;
}

std::string_view RegistryStore::RootName(Root root) {
    return root == Root::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::filesystem::path RegistryStore::FilePath(Root root) const {
    return m_folder / (std::string(RootName(root)) + ".reg");
}

// Parse never fails, so a file of garbage gives an empty document rather than nothing; nothing
// comes only from ReadWholeFile.
std::optional<RegDocument> RegistryStore::Load(Root root) const {
    const auto path = FilePath(root);
    auto text = ReadWholeFile(path);
    if (!text) return std::nullopt;
    return RegDocument::Parse(*text);
}

bool RegistryStore::Update(Root root, bool createsFile, const std::function<bool(RegDocument&)>& edit) {
    if (createsFile && !EnsureFolder(m_folder)) return false;
    // Deletes in a root without a file find nothing, and leave no lock file behind.
    std::error_code error;
    // Without this, a delete in a root with no file would still take the lock through
    // UpdateFileLocked.
    if (!createsFile && !std::filesystem::exists(FilePath(root), error)) return false;
    bool accepted = false;
    const bool written = UpdateFileLocked(FilePath(root), [&](const std::optional<std::string>& old) {
        std::optional<std::string> result;
        // The file vanished between the check above and the lock: nothing is written and
        // `accepted` stays false.
        if (!old && !createsFile) return result;
        RegDocument document = old ? RegDocument::Parse(*old) : RegDocument();
        accepted = edit(document);
        if (!accepted) return result;
        std::string text = document.Serialize();
        // An edit that leaves the text as it was, such as setting a value to the data it already
        // holds, hands back nothing, so the file is not rewritten.
        if (!old || text != *old) result = std::move(text);
        return result;
    });
    // An edit the document refuses (invalid name, missing key) gives false even when the file
    // operation succeeded.
    return written && accepted;
}

bool RegistryStore::CreateKey(Root root, std::string_view path) {
    const auto full = FullPath(root, path);
    if (!full) return false;
    TESSEL_TRACE("settings", "registry create key " << *full);
    return Update(root, true, [&](RegDocument& document) { return document.CreateKey(*full); });
}

bool RegistryStore::IsWritable(Root root) const {
    std::error_code error;
    const std::filesystem::path file = FilePath(root);
    // The caller's real user ID is what access checks.
    if (std::filesystem::exists(file, error)) return ::access(file.c_str(), W_OK) == 0;
    std::filesystem::path folder = m_folder;
    // Walks up to the nearest folder that exists. For example, with only "<home>/.config" present,
    // that folder is what must be writable.
    while (!folder.empty() && !std::filesystem::exists(folder, error)) {
        if (folder == folder.parent_path()) return false;
        folder = folder.parent_path();
    }
    // Creating entries needs both write and search permission. A relative folder none of whose
    // components exists walks up to an empty path and gives false.
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool RegistryStore::KeyExists(Root root, std::string_view path) const {
    const auto full = FullPath(root, path);
    if (!full) return false;
    // The root key exists without any file, so no read is needed.
    if (*full == RootName(root)) return true;
    const auto document = Load(root);
    return document && document->FindKey(*full);
}

// Callers that accept a single type pass it twice.
std::optional<std::string> RegistryStore::ReadData(Root root, std::string_view path, std::string_view name,
                                                   RegType type, RegType otherType) const {
    const auto full = FullPath(root, path);
    if (!full) return std::nullopt;
    const auto document = Load(root);
    if (!document) return std::nullopt;
    const RegValue* value = document->FindValue(*full, name);
    if (!value || (value->type != type && value->type != otherType)) return std::nullopt;
    return value->data;
}

bool RegistryStore::SetValue(Root root, std::string_view path, std::string_view name, RegType type, std::string data) {
    const auto full = FullPath(root, path);
    if (!full) return false;
    // Traced before Update, so writes that then fail are traced too.
    TESSEL_TRACE("settings", "registry write " << *full << " value \"" << name << "\"");
    return Update(root, true,
                  [&](RegDocument& document) { return document.SetValue(*full, name, type, std::move(data)); });
}

std::optional<std::string> RegistryStore::ReadString(Root root, std::string_view path, std::string_view name) const {
    const auto data = ReadData(root, path, name, RegType::String, RegType::ExpandString);
    if (!data) return std::nullopt;
    return DecodeRegString(*data);
}

bool RegistryStore::WriteString(Root root, std::string_view path, std::string_view name, std::string_view value) {
    return SetValue(root, path, name, RegType::String, EncodeRegString(value));
}

std::optional<std::uint32_t> RegistryStore::ReadDword(Root root, std::string_view path, std::string_view name) const {
    const auto data = ReadData(root, path, name, RegType::Dword, RegType::Dword);
    // Data of any other length reads as missing. Bytes 0a 00 00 00 give 10.
    if (!data || data->size() != 4) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>((*data)[i])) << (8 * i);
    return value;
}

bool RegistryStore::WriteDword(Root root, std::string_view path, std::string_view name, std::uint32_t value) {
    return SetValue(root, path, name, RegType::Dword, EncodeRegDword(value));
}

std::optional<std::vector<std::uint8_t>> RegistryStore::ReadBinary(Root root, std::string_view path,
                                                                   std::string_view name) const {
    const auto data = ReadData(root, path, name, RegType::Binary, RegType::Binary);
    if (!data) return std::nullopt;
    // Empty data gives an empty vector, which differs from nothing.
    return std::vector<std::uint8_t>(data->begin(), data->end());
}

bool RegistryStore::WriteBinary(Root root, std::string_view path, std::string_view name,
                                std::span<const std::uint8_t> value) {
    return SetValue(root, path, name, RegType::Binary, std::string(value.begin(), value.end()));
}

std::optional<std::vector<std::string>> RegistryStore::ReadMultiString(Root root, std::string_view path,
                                                                       std::string_view name) const {
    const auto data = ReadData(root, path, name, RegType::MultiString, RegType::MultiString);
    if (!data) return std::nullopt;
    return DecodeRegMultiString(*data);
}

bool RegistryStore::WriteMultiString(Root root, std::string_view path, std::string_view name,
                                     const std::vector<std::string>& value) {
    // An empty string would end the list on reading: {"a", "", "b"} would come back as {"a"}. An
    // empty list is accepted and reads back empty.
    for (const auto& text : value) {
        if (text.empty()) return false;
    }
    return SetValue(root, path, name, RegType::MultiString, EncodeRegMultiString(value));
}

bool RegistryStore::DeleteValue(Root root, std::string_view path, std::string_view name) {
    const auto full = FullPath(root, path);
    if (!full) return false;
    TESSEL_TRACE("settings", "registry delete " << *full << " value \"" << name << "\"");
    // Passing false means a missing file gives false, with no folder or file created.
    return Update(root, false, [&](RegDocument& document) { return document.DeleteValue(*full, name); });
}

bool RegistryStore::DeleteKey(Root root, std::string_view path) {
    const auto full = FullPath(root, path);
    // FullPath always rebuilds the root's own name, so "", "\" and "HKCU" all match here.
    if (!full || *full == RootName(root)) return false;
    TESSEL_TRACE("settings", "registry delete key " << *full);
    return Update(root, false, [&](RegDocument& document) { return document.DeleteKey(*full); });
}

std::vector<std::string> RegistryStore::EnumSubKeys(Root root, std::string_view path) const {
    const auto full = FullPath(root, path);
    if (!full) return {};
    const auto document = Load(root);
    return document ? document->SubKeyNames(*full) : std::vector<std::string>();
}

std::vector<RegistryStore::ValueInfo> RegistryStore::EnumValues(Root root, std::string_view path) const {
    std::vector<ValueInfo> values;
    const auto full = FullPath(root, path);
    if (!full) return values;
    const auto document = Load(root);
    const RegKey* key = document ? document->FindKey(*full) : nullptr;
    if (!key) return values;
    // Only names and types are copied; the data goes away with the document.
    for (const auto& value : key->values) values.push_back({value.name, value.type});
    return values;
}

}  // namespace tessel::platform
