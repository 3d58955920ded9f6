#pragma once
// The restore note: what the engine found before it changed anything, kept on disk so that the
// machine gets its own settings back even when the process that changed them dies.
//
// The note is a small text file in the runtime root. Its first line is "KestrixPowerSave restore
// 1"; each further line is `kind<TAB>name<TAB>value` with the original value of one control:
//   profile           -    the power-profiles-daemon profile
//   platform_profile  -    /sys/firmware/acpi/platform_profile
//   governor          policyN    scaling_governor of a cpufreq policy
//   epp               policyN    energy_performance_preference of a cpufreq policy
//   brightness        DEVICE     a backlight's brightness
//   bl_power          DEVICE     a backlight's power state (away mode)
//   gsettings         SCHEMA:KEY one of the desktop's idle settings (GVariant text)
//   mute              -          the sound output's mute, "yes" or "no" (away mode)
// The process that owns the note holds the named mutex that bears the note's file name
// (R/mutex/powersave-restore.note); a later process that can take the mutex knows the owner is
// gone and puts the values back. Names never contain "/" and are not "." or "..", so a note cannot
// make the engine write outside the control folders.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NamedMutex.h"
#include "platform/UniqueFd.h"

namespace tessel::powersave {

struct RestoreItem {
    std::string kind;
    std::string name;
    std::string value;
    bool operator==(const RestoreItem&) const = default;
};

std::string FormatRestoreNote(const std::vector<RestoreItem>& items);
// The well-formed items of a note; nothing when the first line is not the note's header. Lines
// with an unknown kind, a bad name or a value with control characters are dropped.
std::optional<std::vector<RestoreItem>> ParseRestoreNote(std::string_view text);

class RestoreNote {
public:
    // Takes the note's mutex and opens (creating it) the note; nothing when a live process holds
    // the mutex or the file cannot be opened.
    static std::unique_ptr<RestoreNote> Open(const std::filesystem::path& path);
    // Keeps the lock until destroyed; the file stays unless Remove was called.
    ~RestoreNote() = default;
    RestoreNote(const RestoreNote&) = delete;
    RestoreNote& operator=(const RestoreNote&) = delete;

    // The items a previous owner left (read when opened).
    const std::vector<RestoreItem>& LeftItems() const { return m_left; }
    // Replaces the file's content, flushed to disk before any change it describes is made.
    bool Write(const std::vector<RestoreItem>& items);
    // Deletes the note (all values restored); the lock goes with the object.
    void Remove();

private:
    RestoreNote(std::unique_ptr<platform::NamedMutex> lock, platform::UniqueFd fd, std::filesystem::path path,
                std::vector<RestoreItem> left)
        : m_lock(std::move(lock)), m_fd(std::move(fd)), m_path(std::move(path)), m_left(std::move(left)) {}
    // Declared first so that it is let go last, after the note is closed.
    std::unique_ptr<platform::NamedMutex> m_lock;
    platform::UniqueFd m_fd;
    std::filesystem::path m_path;
    std::vector<RestoreItem> m_left;
};

}  // namespace tessel::powersave
