/*
 * Drives the phone through the debug bridge and the phone client for the phone workers. Each
 * bridge command runs in a fresh TCommandLine on the session's clock, and its output is read by
 * the AdbOutput parsers. CheckCopy has to run before Push, because it fills in the path of the
 * local build that Push sends. Every step checks the shared stop token, and once a stop is
 * requested it returns early with empty output or false.
 */
#include "phone/PhoneSession.h"

#include "base/Log.h"
#include "phone/AdbOutput.h"
#include "phone/PhoneProtocol.h"

namespace tessel {
namespace {

// The length of one waiting round. Wait checks for a stop between rounds, and Launch pauses this
// long between its tries.
constexpr std::chrono::milliseconds kRound{100};
// With a 100 ms pause between tries, Launch gives the program about 1000 × 100 ms = 100 s to
// answer, plus the time the requests themselves take.
constexpr int kStartedAttempts = 1000;

}  // namespace

std::optional<std::string> PhoneBenchFileForAbi(std::string_view abi) {
    if (abi == "arm64-v8a") return "TesselPhoneBench.arm64";
    if (abi == "x86_64") return "TesselPhoneBench";
    return std::nullopt;
}

PhoneSession::PhoneSession(const PhoneContext& context, TPhoneClient& client, std::stop_token stop)
    : m_context(context),
      m_client(client),
      m_stop(std::move(stop)),
      m_clock(context.clock != nullptr ? context.clock : &DefaultClock()) {}

bool PhoneSession::Wait(std::chrono::milliseconds duration) {
    // The last round is shortened: 250 ms waits 100, 100 and then 50 ms. A zero or negative
    // duration does not wait at all and only reports whether a stop was requested.
    for (auto left = duration; left.count() > 0; left -= kRound) {
        if (Cancelled()) return false;
        m_clock->WaitFor(std::min(left, kRound), m_stop);
    }
    return !Cancelled();
}

std::string PhoneSession::Adb(const std::vector<std::string>& arguments) {
    // Once stopped, no process starts, and every parser reads the empty output as no answer.
    if (Cancelled()) return {};
    // The bridge path comes first, and the arguments follow exactly as given, with no shell
    // quoting.
    std::vector<std::string> command{m_context.adb.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    TCommandLine console(*m_clock, m_context.starter);
    return console.Run(command, m_stop);
}

bool PhoneSession::FindPhone(int attempts, std::chrono::milliseconds pause) {
    for (int i = 0; i < attempts && !Cancelled(); ++i) {
        if (AdbListsPhone(Adb({"devices"}))) return true;
        // There is no pause after the last attempt, so 3 attempts pause twice.
        if (i + 1 < attempts) Wait(pause);
    }
    return false;
}

void PhoneSession::ForwardPorts() {
    for (int i = 0; i < TPhoneClient::kPortCount && !Cancelled(); ++i) {
        // The phone port is the same as the local one: with a first port of 5000, i = 1 forwards
        // tcp:5001 to tcp:5001.
        const std::string port = "tcp:" + std::to_string(m_client.FirstPort() + i);
        Adb({"forward", port, port});
    }
}

PhoneSession::Copy PhoneSession::CheckCopy(std::filesystem::path& localFile) {
    // An answer with no readable processor family is Unsupported, just like a family that has no
    // build.
    const auto abi = AdbAbi(Adb({"shell", "getprop", "ro.product.cpu.abi"}));
    const auto file = abi ? PhoneBenchFileForAbi(*abi) : std::nullopt;
    if (!file) {
        TESSEL_TRACE("phone", "no benchmark build for processor family " << abi.value_or("(unknown)"));
        return Copy::Unsupported;
    }
    // localFile is set before the existence check, so the caller gets the path even when the file
    // is missing.
    localFile = m_context.programFolder / *file;
    std::error_code error;
    if (!std::filesystem::is_regular_file(localFile, error)) {
        TESSEL_TRACE("phone", "missing " << localFile.string());
        return Copy::Unsupported;
    }
    const auto phoneHash = AdbSha256(Adb({"shell", "sha256sum", std::string(kPhoneBenchPath)}));
    // When no hash can be read from the phone, the copy counts as Missing, so the caller installs
    // rather than replaces.
    if (!phoneHash) return Copy::Missing;
    const auto ours = m_context.fileHash ? m_context.fileHash(localFile) : std::nullopt;
    // When there is no hash function or no local hash, the result is Different, so the phone's
    // copy gets replaced.
    return ours && *ours == *phoneHash ? Copy::Current : Copy::Different;
}

bool PhoneSession::Push(const std::filesystem::path& localFile) {
    Adb({"push", localFile.string(), std::string(kPhoneBenchPath)});
    Adb({"shell", "chmod", "755", std::string(kPhoneBenchPath)});
    // The push is judged by what lands on the phone, not by its chatter.
    const auto phoneHash = AdbSha256(Adb({"shell", "sha256sum", std::string(kPhoneBenchPath)}));
    if (!phoneHash) return false;
    const auto ours = m_context.fileHash ? m_context.fileHash(localFile) : std::nullopt;
    // When there is no local hash, any phone hash that can be read counts as success.
    return !ours || *ours == *phoneHash;
}

bool PhoneSession::Launch() {
    if (Cancelled()) return false;
    // The output of the start command is not checked; only the STARTED answer below decides
    // whether the launch worked.
    Adb({"shell", std::string(kPhoneBenchPath), "--serve", std::to_string(m_client.FirstPort())});
    m_client.DiscoverPort();
    for (int i = 0; i < kStartedAttempts && !Cancelled(); ++i) {
        // Any answer that starts with "OK" counts. An empty or different answer leads to another
        // try.
        if (m_client.Request(kPhoneStartedCommand).starts_with("OK")) return true;
        Wait(kRound);
    }
    return false;
}

std::int64_t PhoneSession::Version() {
    // An answer that is not a positive version gives 0, which is at or below
    // kPhoneOutdatedVersion, so the caller treats it as outdated.
    return ParsePhoneVersion(m_client.Request(kPhoneVersionCommand)).value_or(0);
}

}  // namespace tessel
