// A stand-in for the Android debug bridge with one pretend phone, for the phone tests. Its state
// lives in the folder $FAKE_ADB_STATE:
//   devices   the device lines "adb devices" prints after its header (empty: no phone)
//   abi       what "getprop ro.product.cpu.abi" answers
//   phone/    the phone's /data/local/tmp
//   wm_size   what "wm size" answers on the phone (missing: "wm" is not found)
//   log       every command, one line each
// The phone shares this machine's loopback address, so "forward" has nothing to do. A program the
// tests push is started as the phone would: the arm64 build runs under qemu-aarch64. Called as "wm"
// it answers the phone's window manager.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path State() {
    const char* state = std::getenv("FAKE_ADB_STATE");
    return state != nullptr ? fs::path(state) : fs::path();
}

std::string ReadFile(const fs::path& file) {
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

constexpr std::string_view kPhoneFolder = "/data/local/tmp/";

// The host path of a phone path under /data/local/tmp; empty for any other.
fs::path PhonePath(const std::string& path) {
    if (!path.starts_with(kPhoneFolder) || path.find("..") != std::string::npos) return {};
    return State() / "phone" / path.substr(kPhoneFolder.size());
}

int Exec(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    ::execvp(argv[0], argv.data());
    std::printf("/system/bin/sh: %s: inaccessible or not found\n", arguments[0].c_str());
    return 127;
}

int Wm(int argc, char** argv) {
    const fs::path sizeFile = State() / "wm_size";
    if (!fs::exists(sizeFile)) {
        std::printf("/system/bin/sh: wm: not found\n");
        return 127;
    }
    std::istringstream size(ReadFile(sizeFile));
    std::string dimensions;
    int density = 0;
    size >> dimensions >> density;
    if (argc > 1 && std::string(argv[1]) == "size") std::printf("Physical size: %s\n", dimensions.c_str());
    if (argc > 1 && std::string(argv[1]) == "density") std::printf("Physical density: %d\n", density);
    return 0;
}

int Shell(const std::vector<std::string>& command) {
    if (command.empty()) return 0;
    const std::string& program = command[0];
    if (program == "getprop") {
        if (command.size() > 1 && command[1] == "ro.product.cpu.abi")
            std::printf("%s", ReadFile(State() / "abi").c_str());
        else
            std::printf("\n");
        return 0;
    }
    if (program == "chmod" && command.size() == 3) {
        const fs::path target = PhonePath(command[2]);
        if (target.empty() || ::chmod(target.c_str(), 0755) != 0) {
            std::printf("chmod: %s: No such file or directory\n", command[2].c_str());
            return 1;
        }
        return 0;
    }
    if (program == "sha256sum" && command.size() == 2) {
        const fs::path target = PhonePath(command[1]);
        if (target.empty() || !fs::exists(target)) {
            std::printf("sha256sum: %s: No such file or directory\n", command[1].c_str());
            return 1;
        }
        return Exec({"sha256sum", target.string()});
    }
    const fs::path target = PhonePath(program);
    if (!target.empty() && fs::exists(target)) {
        // The phone's own tools ("wm") are this program under that name.
        const fs::path bin = State() / "bin";
        fs::create_directories(bin);
        std::error_code error;
        fs::create_symlink(fs::read_symlink("/proc/self/exe"), bin / "wm", error);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
        if (::chdir((State() / "phone").c_str()) != 0) return 1;
        std::vector<std::string> run;
        if (ReadFile(State() / "abi").starts_with("arm64")) run.push_back("qemu-aarch64");
        run.push_back(target.string());
        run.insert(run.end(), command.begin() + 1, command.end());
        return Exec(run);
    }
    std::printf("/system/bin/sh: %s: not found\n", program.c_str());
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    if (fs::path(argv[0]).filename() == "wm") return Wm(argc, argv);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    {
        std::ofstream log(State() / "log", std::ios::app);
        for (const std::string& argument : arguments) log << argument << ' ';
        log << '\n';
    }
    if (arguments.empty()) return 1;
    const std::string devices = ReadFile(State() / "devices");
    if (arguments[0] == "devices") {
        std::printf("List of devices attached\n%s\n", devices.c_str());
        return 0;
    }
    if (devices.find("\tdevice") == std::string::npos) {
        std::fprintf(stderr, "adb: no devices/emulators found\n");
        return 1;
    }
    if (arguments[0] == "forward") return 0;
    if (arguments[0] == "push" && arguments.size() == 3) {
        const fs::path target = PhonePath(arguments[2]);
        std::error_code error;
        if (target.empty() || !fs::copy_file(arguments[1], target, fs::copy_options::overwrite_existing, error)) {
            std::printf("adb: error: failed to copy '%s' to '%s'\n", arguments[1].c_str(), arguments[2].c_str());
            return 1;
        }
        std::printf("%s: 1 file pushed, 0 skipped.\n", arguments[1].c_str());
        return 0;
    }
    if (arguments[0] == "shell") return Shell({arguments.begin() + 1, arguments.end()});
    std::fprintf(stderr, "adb: unknown command %s\n", arguments[0].c_str());
    return 1;
}
