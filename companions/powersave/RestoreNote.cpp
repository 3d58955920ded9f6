/*
 * Formats and strictly parses the restore note: a header line, then one tab-separated kind, name
 * and value per line, with malformed lines dropped. Open takes the named mutex first, then opens
 * or creates the file and reads what a dead owner left. Write replaces the whole file and syncs
 * it. Remove deletes the file and lets the mutex go, after which Write fails and a second Remove
 * does nothing.
 */
#include "RestoreNote.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "base/Log.h"

namespace tessel::powersave {
namespace {

constexpr std::string_view kHeader = "KestrixPowerSave restore 1";
constexpr std::array<std::string_view, 8> kKinds{"profile",    "platform_profile", "governor",  "epp",
                                                 "brightness", "bl_power",         "gsettings", "mute"};
constexpr std::size_t kMaximumNoteBytes = std::size_t{64} * 1024;

bool PrintableWithoutTab(std::string_view text) {
    for (const char c : text) {
        // Rejects every byte below 0x20, tab and newline among them, and DEL. Bytes from 0x80 up
        // pass, so UTF-8 text is kept. Texts longer than 256 bytes are refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return text.size() <= 256;
}

bool UsableName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           PrintableWithoutTab(name);
}

}  // namespace

std::string FormatRestoreNote(const std::vector<RestoreItem>& items) {
    std::string text(kHeader);
    text += '\n';
    for (const auto& item : items) text += item.kind + '\t' + item.name + '\t' + item.value + '\n';
    return text;
}

std::optional<std::vector<RestoreItem>> ParseRestoreNote(std::string_view text) {
    const auto headerEnd = text.find('\n');
    // An empty text or any other first line gives nothing. A header without a newline gives an
    // empty list.
    if (text.substr(0, headerEnd) != kHeader) return std::nullopt;
    std::vector<RestoreItem> items;
    std::size_t position = headerEnd == std::string_view::npos ? text.size() : headerEnd + 1;
    while (position < text.size()) {
        auto end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(position, end - position);
        position = end + 1;
        const auto firstTab = line.find('\t');
        const auto secondTab = firstTab == std::string_view::npos ? firstTab : line.find('\t', firstTab + 1);
        // A line with fewer than two tabs, including an empty line, is skipped. A third tab stays
        // in the value, which then fails the printable check. For example,
        // "governor\tpolicy0\tschedutil" gives kind governor, name policy0 and value schedutil.
        if (secondTab == std::string_view::npos) continue;
        const auto kind = line.substr(0, firstTab);
        const auto name = line.substr(firstTab + 1, secondTab - firstTab - 1);
        const auto value = line.substr(secondTab + 1);
        bool known = false;
        for (const auto k : kKinds) known = known || k == kind;
        if (!known || !UsableName(name) || value.empty() || !PrintableWithoutTab(value)) continue;
        items.push_back({std::string(kind), std::string(name), std::string(value)});
    }
    return items;
}

std::unique_ptr<RestoreNote> RestoreNote::Open(const std::filesystem::path& path) {
    // The lock is taken before the note is opened, and the owner removes the note before it lets
    // the lock go: whoever gets the lock finds either the note a dead owner left or none.
    auto [lock, result] = platform::NamedMutex::Create(path.filename().string());
    if (result == platform::NamedMutex::Result::AlreadyExists) {
        TESSEL_TRACE("powersave", "restore note held by a live process");
        return nullptr;
    }
    if (!lock) return nullptr;
    // O_NOFOLLOW refuses a symbolic link at the note's path. Mode 0600 applies only when the file
    // is created here.
    platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return nullptr;
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
        if (text.size() > kMaximumNoteBytes) break;
    }
    // A newly created, empty note has no header, so it leaves no items.
    auto left = ParseRestoreNote(text).value_or(std::vector<RestoreItem>{});
    if (!left.empty()) TESSEL_TRACE("powersave", "restore note left with " << left.size() << " values");
    return std::unique_ptr<RestoreNote>(new RestoreNote(std::move(lock), std::move(fd), path, std::move(left)));
}

bool RestoreNote::Write(const std::vector<RestoreItem>& items) {
    if (!m_fd) return false;
    const std::string text = FormatRestoreNote(items);
    // The whole note is rewritten: truncated first, then written at explicit offsets with pwrite,
    // so the file position left by the reads in Open does not matter.
    if (::ftruncate(m_fd.Get(), 0) != 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::pwrite(m_fd.Get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    // The left items are cleared once the new content replaces them on file, even if the sync
    // below fails.
    m_left.clear();
    return ::fdatasync(m_fd.Get()) == 0;
}

void RestoreNote::Remove() {
    if (!m_fd) return;
    ::unlink(m_path.c_str());
    m_fd.Reset();
    m_lock.reset();
    m_left.clear();
}

}  // namespace tessel::powersave
