#pragma once
// One pretend phone behind the tests' fake debug bridge (peers/fake_adb.cpp), with the benchmark
// builds of the program folder: the arm64 build under qemu-aarch64 when both are there, else the
// x86-64 build. Its benchmark runs at a fiftieth of its real times, on ports of its own.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "phone/AdbOutput.h"
#include "phone/PhoneProtocol.h"
#include "phone/PhoneSession.h"
#include "platform/LoopbackLine.h"
#include "support/TestSupport.h"

namespace tessel::test {

inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        const auto end = std::min(folders.find(':', start), folders.size());
        if (::access((std::filesystem::path(folders.substr(start, end - start)) / program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

inline bool Arm64PhoneAvailable() {
    return OnPath("qemu-aarch64") &&
           std::filesystem::exists(std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / "TesselPhoneBench.arm64");
}

/// The SHA-256 of a file as the system's sha256sum prints it.
inline std::optional<std::string> FileSha256(const std::filesystem::path& file) {
    ScaledClock clock(DefaultClock(), 100.0);
    TCommandLine console(clock);
    return AdbSha256(console.Run({"sha256sum", file.string()}));
}

class FakePhone {
public:
    explicit FakePhone(bool arm64 = Arm64PhoneAvailable())
        : m_env("FAKE_ADB_STATE", m_state.Path().string()),
          m_scale("KESTRIX_BENCH_SECONDS_SCALE", "0.02"),
          m_arm64(arm64) {
        std::filesystem::create_directories(m_state.Path() / "phone");
        WriteFile(m_state.Path() / "abi", arm64 ? "arm64-v8a\n" : "x86_64\n");
        WriteFile(m_state.Path() / "wm_size", "720x1280 320\n");
        Plug(true);
    }
    ~FakePhone() {
        // The benchmark left running on the "phone" is told to end.
        for (int i = 0; i < TPhoneClient::kPortCount; ++i) {
            platform::RequestLoopbackLine(static_cast<std::uint16_t>(m_firstPort + i), "TERMINATE",
                                          std::chrono::milliseconds(300));
        }
    }

    void Plug(bool ready) { WriteFile(m_state.Path() / "devices", ready ? "FAKE0001\tdevice\n" : ""); }
    bool Arm64() const { return m_arm64; }
    std::uint16_t FirstPort() const { return m_firstPort; }
    std::string Log() const { return ReadFile(m_state.Path() / "log"); }
    std::filesystem::path PhoneFile() const { return m_state.Path() / "phone" / "TesselPhoneBench"; }

    PhoneContext Context(Clock& clock) const {
        PhoneContext context;
        context.adb = PeerProgram("fake_adb");
        context.programFolder = TESSEL_PROGRAM_BUILD_DIR;
        context.clock = &clock;
        context.firstPort = m_firstPort;
        context.fileHash = FileSha256;
        return context;
    }

private:
    TempDir m_state;
    ScopedEnv m_env;
    ScopedEnv m_scale;
    bool m_arm64;
    // Ports of this test process alone, so parallel tests never meet.
    std::uint16_t m_firstPort = static_cast<std::uint16_t>(20000 + (::getpid() % 3000) * 11);
};

}  // namespace tessel::test
