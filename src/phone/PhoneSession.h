#pragma once
// The steps the phone tab and the comparison share: the debug bridge's commands (each run directly
// with its arguments), finding a phone, forwarding the ports, putting the benchmark program on the
// phone when its copy is missing or differs from ours, and starting it.
//
// The benchmark on the phone is a native program built for the phone's processor family; the
// program folder holds one file per family. Its copy on the phone is compared with ours by SHA-256.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "phone/TCommandLine.h"
#include "phone/TPhoneClient.h"

namespace tessel {

/// Where the benchmark program lives on the phone.
inline constexpr std::string_view kPhoneBenchPath = "/data/local/tmp/TesselPhoneBench";

/// The file of the program folder for a phone's processor family ("arm64-v8a" → the arm64 build,
/// "x86_64" → the x86-64 build); nothing for a family without a build.
std::optional<std::string> PhoneBenchFileForAbi(std::string_view abi);

/// The facilities of the phone workers; the program fills them, tests hand fakes.
struct PhoneContext {
    /// The debug bridge; a bare name is searched in PATH.
    std::filesystem::path adb = "adb";
    /// Holds the benchmark program builds.
    std::filesystem::path programFolder;
    Clock* clock = nullptr;  // null: the steady clock
    /// Starts console programs; empty: the platform's.
    TCommandLine::Starter starter;
    /// The client's transport; empty: the loopback address.
    TPhoneClient::Transport transport;
    std::uint16_t firstPort = TPhoneClient::kFirstPort;
    /// The lower-case SHA-256 of a file; empty or nothing: the phone's copy is always replaced.
    std::function<std::optional<std::string>(const std::filesystem::path& file)> fileHash;
    /// No bench sequence runs longer than this, whatever the phone answers.
    std::chrono::milliseconds deadline = std::chrono::minutes(15);
};

class PhoneSession {
public:
    PhoneSession(const PhoneContext& context, TPhoneClient& client, std::stop_token stop);

    Clock& clock() { return *m_clock; }
    bool Cancelled() const { return m_stop.stop_requested(); }
    /// Waits in 100 ms rounds; false when cancelled meanwhile.
    bool Wait(std::chrono::milliseconds duration);

    /// Runs the debug bridge with `arguments` and returns its output.
    std::string Adb(const std::vector<std::string>& arguments);

    /// Lists devices up to `attempts` times, `pause` apart, until a ready phone is listed.
    bool FindPhone(int attempts, std::chrono::milliseconds pause);
    /// Forwards every port of the client's range to the same port on the phone.
    void ForwardPorts();

    enum class Copy { Current, Missing, Different, Unsupported };
    /// Compares the phone's copy with ours; `localFile` becomes the build for the phone.
    Copy CheckCopy(std::filesystem::path& localFile);
    /// Pushes the build and makes it executable; false when the push reported no success.
    bool Push(const std::filesystem::path& localFile);
    /// Starts the program on the phone, finds its port and waits for "OK" to "STARTED" (up to
    /// 1000 times, 100 ms apart).
    bool Launch();
    /// The version the running program answers; 0 when none.
    std::int64_t Version();

private:
    const PhoneContext& m_context;
    TPhoneClient& m_client;
    std::stop_token m_stop;
    Clock* m_clock;
};

}  // namespace tessel
