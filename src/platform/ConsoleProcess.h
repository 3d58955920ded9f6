#pragma once
/// A console program whose output is read piece by piece while it runs: the phone page runs the
/// Android debug bridge this way and collects what each command prints.
///
/// The program starts from an argument array (never through a shell) with stdin from /dev/null and
/// its stdout and stderr on one pipe. ReadAvailable never waits: it answers what is waiting now, up
/// to 4096 bytes, and tells when the output has ended (the program closed it, normally by ending).
/// Destroying the object ends the program (SIGKILL) and reaps it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessel::platform {

/// One look at the output.
struct ConsoleRead {
    std::string bytes;   ///< what was waiting (empty when nothing was)
    bool ended = false;  ///< the output has reached its end; nothing more will come
};

class ConsoleProcess {
public:
    virtual ~ConsoleProcess() = default;
    /// What is waiting on the output now, without waiting.
    virtual ConsoleRead ReadAvailable() = 0;
};

/// What StartConsoleProcess gives: the process, or why there is none.
struct ConsoleStart {
    std::unique_ptr<ConsoleProcess> process;
    std::string message;  ///< "cannot start <program>: <reason>" on failure
};

/// Starts `arguments` (argv[0] first, searched in PATH when it holds no '/'), with the extra
/// environment variables in `environment` ("NAME=value").
ConsoleStart StartConsoleProcess(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment = {});

}  // namespace tessel::platform
