// The other process of the process tests. It performs the actions on its command line in order:
//   out TEXT | err TEXT        write TEXT to stdout / stderr
//   spam BYTES                 write that many bytes to stdout and to stderr, interleaved
//   args                       write every argument (argv[0] first), each followed by a zero byte,
//                              and end: the arguments after it are data
//   cwd | env NAME | program-folder
//                              write the working folder / a variable ("<unset>") / ProgramFolder()
//   fds                        write the open descriptor numbers
//   signals                    write how SIGPIPE is handled and whether any signal is blocked
//   stdin                      write "null" when stdin is /dev/null
//   ignore-term                ignore SIGTERM from now on
//   setuid UID                 become that user (exit 77 when not allowed)
//   sleep MILLISECONDS | raise SIGNAL | exit CODE
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SystemFolders.h"

namespace {

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const auto count = ::write(fd, text.data(), text.size());
        if (count <= 0) std::_Exit(3);
        text.remove_prefix(static_cast<std::size_t>(count));
    }
}

std::string OpenDescriptors() {
    std::string list;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return "?";
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        if (std::atoi(entry->d_name) == own) continue;
        list += entry->d_name;
        list += ' ';
    }
    ::closedir(folder);
    return list;
}

std::string SignalState() {
    struct sigaction action {};
    ::sigaction(SIGPIPE, nullptr, &action);
    sigset_t blocked;
    sigemptyset(&blocked);
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    bool anyBlocked = false;
    for (int number = 1; number < SIGRTMIN; ++number) anyBlocked = anyBlocked || sigismember(&blocked, number) == 1;
    std::string state = action.sa_handler == SIG_IGN ? "SIGPIPE=ignored" : "SIGPIPE=default";
    state += anyBlocked ? " mask=blocked" : " mask=empty";
    return state;
}

bool StdinIsNull() {
    struct stat input {
    }, null{};
    return ::fstat(STDIN_FILENO, &input) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(input.st_mode) &&
           input.st_rdev == null.st_rdev;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& action = arguments[i];
        auto next = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) std::_Exit(2);
            return arguments[++i];
        };
        if (action == "out") {
            WriteAll(STDOUT_FILENO, next());
        } else if (action == "err") {
            WriteAll(STDERR_FILENO, next());
        } else if (action == "spam") {
            auto left = std::stoul(next());
            const std::string block(4096, 'x');
            while (left > 0) {
                const auto size = std::min<std::size_t>(left, block.size());
                WriteAll(STDOUT_FILENO, std::string_view(block).substr(0, size));
                WriteAll(STDERR_FILENO, std::string_view(block).substr(0, size));
                left -= size;
            }
        } else if (action == "args") {
            for (const auto& argument : arguments)
                WriteAll(STDOUT_FILENO, std::string_view(argument.c_str(), argument.size() + 1));
            return 0;  // the rest are data, not actions
        } else if (action == "cwd") {
            WriteAll(STDOUT_FILENO, std::filesystem::current_path().string() + "\n");
        } else if (action == "env") {
            const char* value = std::getenv(next().c_str());
            WriteAll(STDOUT_FILENO, std::string(value ? value : "<unset>") + "\n");
        } else if (action == "program-folder") {
            WriteAll(STDOUT_FILENO, tessel::platform::ProgramFolder().string() + "\n");
        } else if (action == "fds") {
            WriteAll(STDOUT_FILENO, OpenDescriptors() + "\n");
        } else if (action == "signals") {
            WriteAll(STDOUT_FILENO, SignalState() + "\n");
        } else if (action == "stdin") {
            WriteAll(STDOUT_FILENO, StdinIsNull() ? "null\n" : "other\n");
        } else if (action == "ignore-term") {
            std::signal(SIGTERM, SIG_IGN);
        } else if (action == "setuid") {
            const auto uid = static_cast<uid_t>(std::stoul(next()));
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) std::_Exit(77);
        } else if (action == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(next())));
        } else if (action == "raise") {
            std::raise(std::stoi(next()));
        } else if (action == "exit") {
            return std::stoi(next());
        } else {
            return 2;
        }
    }
    return 0;
}
