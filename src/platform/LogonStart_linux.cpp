/*
 * Builds, writes, checks and deletes XDG autostart files, each path coming from LogonStartFile,
 * which is empty when no autostart folder is known. LogonStartFileText composes the "Desktop
 * Entry" group with an Exec line joined from ExecArgument results; RegisterLogonStart writes it
 * through UpdateFileLocked; LogonStartRegistered reads it back with IniDocument; RemoveLogonStart
 * deletes it and its lock file.
 */
#include "platform/LogonStart.h"

#include <string_view>

#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/IniFormat.h"

namespace tessel::platform {
namespace {

// An argument holding any of these is quoted: "my app" becomes "\"my app\"".
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Values of a key: one line, no control characters.
std::string OneLine(std::string_view text) {
    std::string line;
    // Newline, CR and tab become spaces so a value cannot spill into a second line.
    for (const char c : text) line += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    return line;
}

}  // namespace

std::string ExecArgument(const std::string& argument) {
    std::string quoted;
    // An empty argument is quoted so it still appears as "".
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    if (quote) quoted += '"';
    for (const char c : argument) {
        // '%' is doubled whether or not the argument is quoted: "x%y" gives "x%%y".
        if (c == '%') {
            quoted += "%%";
        } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
            quoted += c;
        } else {
            quoted += c;
        }
    }
    if (quote) quoted += '"';
    // The string-value escape comes on top: every backslash is written twice.
    std::string value;
    for (const char c : quoted) {
        // Traced: a\b c is quoted with the backslash escaped, "a\\b c", then each backslash
        // doubled, giving four.
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

std::string LogonStartFileText(const LogonStartEntry& entry) {
    std::string exec = ExecArgument(entry.program.string());
    for (const auto& argument : entry.arguments) exec += " " + ExecArgument(argument);
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + OneLine(entry.name) + "\n";
    if (!entry.description.empty()) text += "Comment=" + OneLine(entry.description) + "\n";
    text += "Exec=" + OneLine(exec) + "\n";
    text += "Terminal=false\n";
    if (entry.delaySeconds > 0) text += "X-GNOME-Autostart-Delay=" + std::to_string(entry.delaySeconds) + "\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

std::filesystem::path LogonStartFile(const std::string& name, const EnvironmentLookup& environment) {
    const auto folder = SpecialFolderPath(SpecialFolder::Autostart, environment);
    return folder.empty() ? std::filesystem::path() : folder / (name + ".desktop");
}

bool RegisterLogonStart(const LogonStartEntry& entry, bool asRoot, const EnvironmentLookup& environment) {
    // A '/' in the name would put the file outside the autostart folder itself.
    if (asRoot || entry.name.empty() || entry.name.find('/') != std::string::npos) return false;
    const auto file = LogonStartFile(entry.name, environment);
    if (file.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return false;
    const std::string text = LogonStartFileText(entry);
    // The callback ignores the file's current text and always returns the new one.
    return UpdateFileLocked(file, [&](const std::optional<std::string>&) { return std::optional<std::string>(text); });
}

bool LogonStartRegistered(const std::string& name, const EnvironmentLookup& environment) {
    const auto file = LogonStartFile(name, environment);
    if (file.empty()) return false;
    auto text = ReadWholeFile(file, 64 * 1024);
    if (!text) return false;
    const IniDocument entry = IniDocument::Parse(std::move(*text));
    constexpr std::string_view kGroup = "Desktop Entry";
    // A missing key gives an empty optional, which differs from "true" and "false", so an absent
    // key counts as enabled; comparison is exact, so "Hidden=True" is not hidden.
    return entry.GetString(kGroup, "Hidden") != "true" &&
           entry.GetString(kGroup, "X-GNOME-Autostart-enabled") != "false";
}

bool RemoveLogonStart(const std::string& name, const EnvironmentLookup& environment) {
    const auto file = LogonStartFile(name, environment);
    // With no autostart folder there is nothing to remove.
    if (file.empty()) return true;
    std::error_code error;
    std::filesystem::remove(file, error);
    std::error_code ignored;
    std::filesystem::remove(LockFilePathFor(file), ignored);
    // A file that was already missing is no error; the lock file's result is ignored.
    return !error;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

}  // namespace tessel::platform
