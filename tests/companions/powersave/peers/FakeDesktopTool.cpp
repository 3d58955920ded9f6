// Stands in for the desktop's `gsettings` and `pactl` (called by those names through links) so
// tests never touch the real desktop. Values live in the file $FAKE_DESKTOP_STORE, one
// "name<TAB>value" a line; unset names have the desktop's usual defaults. Every call is appended
// to the store's ".log" file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

std::map<std::string, std::string> Load(const std::string& path) {
    // Defaults for names the store lacks; a store line with the same name replaces its default.
    std::map<std::string, std::string> values{
        {"org.gnome.desktop.session idle-delay", "uint32 900"},
        {"org.gnome.settings-daemon.plugins.power sleep-inactive-ac-timeout", "1200"},
        {"org.gnome.settings-daemon.plugins.power sleep-inactive-ac-type", "'suspend'"},
        {"org.gnome.settings-daemon.plugins.power sleep-inactive-battery-timeout", "900"},
        {"org.gnome.settings-daemon.plugins.power sleep-inactive-battery-type", "'suspend'"},
        {"mute", "no"},
    };
    std::ifstream file(path);
    // A missing store file yields no lines, so only the defaults apply. Lines without a tab are
    // skipped, and a later duplicate wins.
    for (std::string line; std::getline(file, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return values;
}

int Save(const std::string& path, const std::map<std::string, std::string>& values) {
    {
        // The inner scope closes the stream before the rename, so the whole file is flushed. The
        // rename then replaces the store in one step, and its result becomes the exit status, 0 or
        // 1.
        std::ofstream file(path + ".part");
        for (const auto& [name, value] : values) file << name << '\t' << value << '\n';
    }
    return std::rename((path + ".part").c_str(), path.c_str()) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* store = std::getenv("FAKE_DESKTOP_STORE");
    if (!store) return 2;
    const std::string tool = std::filesystem::path(argv[0]).filename().string();
    {
        std::ofstream log(std::string(store) + ".log", std::ios::app);
        // argv[0] is logged by its file name only, so a line reads like gsettings get SCHEMA KEY
        // whatever link path the tool was run through.
        for (int i = 0; i < argc; ++i) log << (i ? " " : "") << (i ? argv[i] : tool.c_str());
        log << '\n';
    }
    auto values = Load(store);
    const std::string command = argc > 1 ? argv[1] : "";
    if (tool == "gsettings" && argc == 4 && command == "writable") {
        std::printf("true\n");
        return 0;
    }
    if (tool == "gsettings" && argc == 4 && command == "get") {
        // gsettings keys are stored as the schema and the key joined by one space, matching the
        // defaults above.
        const auto found = values.find(std::string(argv[2]) + " " + argv[3]);
        if (found == values.end()) return 1;
        std::printf("%s\n", found->second.c_str());
        return 0;
    }
    if (tool == "gsettings" && argc == 5 && command == "set") {
        values[std::string(argv[2]) + " " + argv[3]] = argv[4];
        return Save(store, values);
    }
    if (tool == "pactl" && argc == 3 && command == "get-sink-mute") {
        std::printf("Mute: %s\n", values["mute"].c_str());
        return 0;
    }
    if (tool == "pactl" && argc == 4 && command == "set-sink-mute") {
        // Only the argument 1 mutes; any other value unmutes.
        values["mute"] = std::strcmp(argv[3], "1") == 0 ? "yes" : "no";
        return Save(store, values);
    }
    // Any other tool name, command or argument count exits with 1.
    return 1;
}
