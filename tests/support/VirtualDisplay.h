#pragma once
// A private X server for tests, on a display number it picks itself (-displayfd), stopped at the
// end. Needs the platform library (the tests that use it link it).
#include <chrono>
#include <csignal>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "platform/Process.h"

namespace tessel::test {

class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "1024x768x24") {
        platform::SpawnOptions options;
        options.output = platform::OutputMode::Capture;
        options.error = platform::OutputMode::Discard;
        // -noreset: without it the server resets whenever its last client leaves (dropping root
        // window properties) and refuses the next connection while it does.
        m_server = platform::Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                                   options);
        if (!m_server) return;
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd entry{m_server.child->Output().Get(), POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            if (::read(entry.fd, &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        if (!number.empty()) m_name = ":" + number;
    }
    ~VirtualDisplay() {
        if (!m_server) return;
        m_server.child->Signal(SIGTERM);
        if (!m_server.child->Wait(kPatience)) {
            m_server.child->Signal(SIGKILL);
            m_server.child->Wait();
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Started() const { return static_cast<bool>(m_server); }
    const std::string& Name() const { return m_name; }

private:
    static constexpr auto kPatience = std::chrono::seconds(20);
    platform::SpawnResult m_server;
    std::string m_name;
};

/// The "trayer" tray host on `display`, docked at the top right; the caller ends it.
inline platform::SpawnResult StartTrayHost(const std::string& display) {
    platform::SpawnOptions options;
    options.environment.push_back({"DISPLAY", display});
    options.output = platform::OutputMode::Discard;
    options.error = platform::OutputMode::Discard;
    return platform::Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}, options);
}

}  // namespace tessel::test
