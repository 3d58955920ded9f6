#pragma once
// The hardware service of the program folder playing a replay script, for tests of the program's
// side of the link. Ready once it serves its pipe; killed when the test ends unless it has ended.
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Pipe.h"
#include "platform/Process.h"

namespace tessel::test {

class ReplayService {
public:
    ReplayService() = default;
    ReplayService(const ReplayService&) = delete;
    ReplayService& operator=(const ReplayService&) = delete;
    ~ReplayService() {
        if (!m_process || m_process->Wait(std::chrono::milliseconds(0))) return;
        m_process->Signal(SIGKILL);
        m_process->Wait();
    }

    /// Plays `script` (a path, or a file name of resources/replay), its clock `timeScale` times
    /// faster; empty when it serves its pipe, else why not.
    std::string Start(const std::filesystem::path& script, int timeScale = 40) {
        const std::filesystem::path path =
            script.has_parent_path() ? script : std::filesystem::path(TESSEL_SOURCE_DIR) / "resources/replay" / script;
        auto spawned = platform::Spawn({std::string(TESSEL_PROGRAM_BUILD_DIR) + "/KestrixService.exe", "--replay",
                                        path.string(), "--time-scale", std::to_string(timeScale)});
        if (!spawned) return spawned.message;
        m_process = std::move(spawned.child);
        if (!platform::ConnectPipe("kestrixservice", std::chrono::seconds(10))) return "the service serves no pipe";
        return {};
    }

    /// The running service; null before Start.
    platform::ChildProcess* Process() const { return m_process.get(); }

private:
    std::unique_ptr<platform::ChildProcess> m_process;
};

}  // namespace tessel::test
