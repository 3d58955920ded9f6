#pragma once
// The heart of the hardware service: registrations, requests, the detection sequence and the
// live streams, for every connected program, on one thread. It does no I/O of its own: clients
// are links that send records, time comes in as arguments, so the whole protocol runs in tests on
// a clock they step.
//
// A detection sends, to the program that asked for it: 253 (busy), the driver warning 252 when
// the scenario has one, one sensor sample, the progress records for stages 0 to 12, the hardware
// records, 254 (no longer busy) and 255 (finished). While a detection runs the service is busy:
// a program that registers is told so (ready flag 0) and hears 254 when it ends; a second request
// to detect waits its turn.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/HardwareSource.h"
#include "service/ServicePipeMessage.h"

namespace tessel::service {

/// A connected program: the pipe connection or the window it registered.
class ClientLink {
public:
    virtual ~ClientLink() = default;
    /// Sends one record; false when the program can no longer be reached.
    virtual bool Send(std::int32_t type, std::span<const std::uint8_t> payload) = 0;
    /// Ends the link from the service's side.
    virtual void Close() = 0;
    /// Challenges travel only on the pipe.
    virtual bool PipeMode() const = 0;
};

/// Behaviours the replay scripts switch on, so tests and demos can show the program's answers
/// to a service that misbehaves.
struct ServiceScenario {
    bool neverRegisters = false;               // connections and window requests get no registration
    std::chrono::milliseconds busyAtStart{0};  // busy with "another detection" this long after start
    bool neverFinishes = false;                // a detection ends without record 255
    bool driverWarning = false;                // record 252 early in every detection
    bool challenge = false;                    // every pipe registration is followed by a challenge
    bool disconnectAfterDetection = false;     // the pipe is closed after record 255
};

struct EngineTimings {
    std::chrono::milliseconds sampleInterval{5000};  // type 3
    std::chrono::milliseconds loadInterval{1000};    // type 21
    std::chrono::milliseconds stepDelay{0};          // between the records of a detection
};

class ServiceEngine {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using ClientKey = std::uint64_t;

    static constexpr std::int32_t kStages = 13;

    ServiceEngine(HardwareSource& source, ServiceScenario scenario, EngineTimings timings,
                  std::function<std::uint64_t()> random, TimePoint start);

    /// A program connected: it is registered at once (unless the scenario never registers).
    ClientKey Connect(std::shared_ptr<ClientLink> link, TimePoint now);
    /// A request of a connected program. A request naming another client's identifier is dropped.
    void Request(ClientKey client, const ServiceRequest& request, TimePoint now);
    /// The program's link ended; a detection it owned is abandoned.
    void Disconnect(ClientKey client, TimePoint now);
    /// Sends what is due at `now`: detection records, samples, the end of a busy time.
    void Tick(TimePoint now);
    /// When Tick has work next (never later than now + the load interval).
    TimePoint NextDue(TimePoint now) const;

    bool ExitRequested() const { return m_exitRequested; }
    bool Busy(TimePoint now) const { return (m_detection && !m_detection->idleAnnounced) || now < m_busyUntil; }
    std::size_t ClientCount() const { return m_clients.size(); }

private:
    struct Client {
        std::shared_ptr<ClientLink> link;
        ServiceClientId id;
        bool registered = false;
        bool streaming = false;
        bool waitingForIdle = false;  // told busy, or asked for a new detection while busy
        std::optional<std::int32_t> challengeAnswer;
    };
    struct Step {
        std::int32_t type = 0;
        std::vector<std::uint8_t> bytes;
    };
    struct Detection {
        std::uint64_t serial = 0;
        ClientKey owner = 0;
        std::deque<Step> steps;
        TimePoint nextAt;
        bool idleAnnounced = false;  // 254 went out; only 255 may follow
    };

    void Register(ClientKey key, Client& client, TimePoint now);
    void StartDetection(ClientKey owner, TimePoint now);
    void FinishDetection(TimePoint now);
    void AnnounceIdle();
    // Sends to one client; a client that cannot be reached is dropped.
    void SendTo(ClientKey key, std::int32_t type, std::span<const std::uint8_t> payload);
    void Drop(ClientKey key);
    void Stream(std::int32_t type, std::span<const std::uint8_t> payload);

    HardwareSource& m_source;
    ServiceScenario m_scenario;
    EngineTimings m_timings;
    std::function<std::uint64_t()> m_random;
    std::map<ClientKey, Client> m_clients;
    ClientKey m_nextKey = 1;
    std::optional<Detection> m_detection;
    std::uint64_t m_nextSerial = 1;
    TimePoint m_now;  // the time of the call under way
    std::deque<ClientKey> m_waitingDetections;
    TimePoint m_busyUntil;
    bool m_busyAnnounced = false;
    TimePoint m_nextSample;
    TimePoint m_nextLoad;
    bool m_exitRequested = false;
};

}  // namespace tessel::service
