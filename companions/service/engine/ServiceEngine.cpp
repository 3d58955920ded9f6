/*
 * Runs the service protocol from calls made on one thread. Connect registers a client, Request
 * dispatches its codes, Tick sends due detection steps and streams, and Disconnect drops the
 * client. StartDetection builds a whole detection up front as a queue of steps, which Tick then
 * drains. Only one detection runs at a time; later askers wait in m_waitingDetections. When a
 * detection or the startup busy time ends, FinishDetection tells every client flagged
 * waitingForIdle that the service is free and starts the next waiting detection. Any send can drop
 * a client, so code after SendTo looks the client up again.
 */
#include "engine/ServiceEngine.h"

#include <algorithm>

#include "base/ByteOrder.h"
#include "base/Log.h"

namespace tessel::service {
namespace {

constexpr std::int32_t kRequestNewDetection = 0;
constexpr std::int32_t kRequestStartDetection = 1;
constexpr std::int32_t kRequestLeave = 2;
constexpr std::int32_t kRequestExit = 3;
constexpr std::int32_t kRequestDiskHealth = 5;

// Challenge numbers stay clear of every request code.
constexpr std::int32_t kFirstChallenge = 1000;
// Answers fall in 1000 to 100000999; e.g. a random value of 250000123 gives 1000 + 50000123 =
// 50001123.
constexpr std::int32_t kChallengeRange = 100000000;

constexpr auto Code(RecordType type) {
    return static_cast<std::int32_t>(type);
}

template <typename Record>
std::vector<std::uint8_t> Bytes(const Record& record) {
    return EncodeRecord(record);
}

}  // namespace

// With no startup busy time, m_busyUntil equals start, so Busy is false at once, and
// m_busyAnnounced starts true so Tick never runs the end-of-busy path.
ServiceEngine::ServiceEngine(HardwareSource& source, ServiceScenario scenario, EngineTimings timings,
                             std::function<std::uint64_t()> random, TimePoint start)
    : m_source(source),
      m_scenario(scenario),
      m_timings(timings),
      m_random(std::move(random)),
      m_busyUntil(start + scenario.busyAtStart),
      m_busyAnnounced(scenario.busyAtStart.count() <= 0),
      m_nextSample(start + timings.sampleInterval),
      m_nextLoad(start + timings.loadInterval) {}

// Keys start at 1 and only grow, so a dropped client's key is never handed out again. An
// unregistered client stays in m_clients, but Request drops everything it sends.
ServiceEngine::ClientKey ServiceEngine::Connect(std::shared_ptr<ClientLink> link, TimePoint now) {
    m_now = now;
    const ClientKey key = m_nextKey++;
    Client& client = m_clients[key];
    client.link = std::move(link);
    if (m_scenario.neverRegisters) {
        TESSEL_TRACE("link", "client " << key << " connected; not registered (scenario)");
        return key;
    }
    Register(key, client, now);
    return key;
}

void ServiceEngine::Register(ClientKey key, Client& client, TimePoint now) {
    // An identifier of zeros would look like no identifier at all.
    do {
        const std::uint64_t value = m_random();
        // Low 32 bits become part 1 and high 32 bits part 2; e.g. 0x0000000200000001 gives {1, 2}.
        client.id = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
    } while (client.id.first == 0 && client.id.second == 0);
    const bool busy = Busy(now);
    RegistrationRecord record{};
    record.clientIdPart1 = client.id.first;
    record.clientIdPart2 = client.id.second;
    record.readyFlag = busy ? 0 : 1;
    client.registered = true;
    client.streaming = true;
    client.waitingForIdle = busy;
    TESSEL_TRACE("link", "client " << key << " registered" << (busy ? " while busy" : ""));
    SendTo(key, Code(RecordType::Registration), Bytes(record));

    // SendTo drops a client whose link fails, which destroys the Client behind the reference, so
    // the entry is looked up again before it is used.
    const auto found = m_clients.find(key);
    if (found == m_clients.end() || !m_scenario.challenge || !found->second.link->PipeMode()) return;
    const auto answer = static_cast<std::int32_t>(kFirstChallenge + m_random() % kChallengeRange);
    found->second.challengeAnswer = answer;
    SendTo(key, kChallengeRecordType, EncodeChallenge(answer));
}

void ServiceEngine::Request(ClientKey key, const ServiceRequest& request, TimePoint now) {
    m_now = now;
    const auto found = m_clients.find(key);
    if (found == m_clients.end()) return;
    Client& client = found->second;
    if (!client.registered) {
        TESSEL_TRACE("link", "client " << key << ": request " << request.code << " before registration dropped");
        return;
    }
    if (request.client && *request.client != client.id) {
        TESSEL_TRACE("link", "client " << key << ": request " << request.code << " with a foreign identifier dropped");
        return;
    }
    TESSEL_TRACE("link",
                 "client " << key << ": request " << request.code << ", " << request.payload.size() << " bytes");
    switch (request.code) {
        case kRequestNewDetection:
            // While busy there is no reply now; AnnounceIdle sends 254 later.
            if (Busy(now)) {
                client.waitingForIdle = true;
            } else {
                SendTo(key, Code(RecordType::ServiceNotBusy), {});
            }
            return;
        case kRequestStartDetection:
            // A repeated start request from the owner or from a client already queued is ignored,
            // so each client waits at most once.
            if (m_detection && m_detection->owner == key) return;
            if (std::find(m_waitingDetections.begin(), m_waitingDetections.end(), key) != m_waitingDetections.end()) {
                return;
            }
            if (m_detection || Busy(now)) {
                m_waitingDetections.push_back(key);
            } else {
                StartDetection(key, now);
                // Tick runs at once, so the steps due now go out before Request returns; with a
                // zero step delay that is all of them.
                Tick(now);
            }
            return;
        case kRequestLeave:
            client.streaming = false;
            return;
        case kRequestExit:
            m_exitRequested = true;
            return;
        case kRequestDiskHealth: {
            // Always answered: the disk-health window waits for this record.
            const auto index = ReadLe<std::int32_t>(request.payload, 0);
            TSmartReply reply{};
            // A payload too short for the index leaves the reply zeroed.
            if (index) reply = m_source.Smart(*index);
            SendTo(key, Code(RecordType::SmartReply), Bytes(reply));
            return;
        }
        default:
            break;
    }
    // A code that matches no request counts only as a challenge answer, and only while one is
    // pending. Once a correct answer clears it, later unknown codes are just ignored.
    if (!client.challengeAnswer) {
        TESSEL_TRACE("link", "client " << key << ": unknown request " << request.code << " ignored");
        return;
    }
    if (request.code == *client.challengeAnswer) {
        TESSEL_TRACE("link", "client " << key << " answered the challenge");
        client.challengeAnswer.reset();
        return;
    }
    // A peer that cannot answer the challenge does not speak for the program.
    TESSEL_TRACE("link", "client " << key << " answered the challenge wrongly; link closed");
    // Close ends the link first, then Drop removes the client and abandons any detection it owned.
    client.link->Close();
    Drop(key);
}

void ServiceEngine::Disconnect(ClientKey key, TimePoint now) {
    m_now = now;
    if (m_clients.contains(key)) TESSEL_TRACE("link", "client " << key << " left");
    Drop(key);
    Tick(now);  // a detection that was waiting for this one starts now
}

void ServiceEngine::Drop(ClientKey key) {
    // Dropping an unknown key does nothing, so a client dropped inside SendTo and again by
    // Disconnect is handled once.
    if (m_clients.erase(key) == 0) return;
    std::erase(m_waitingDetections, key);
    if (m_detection && m_detection->owner == key) {
        TESSEL_TRACE("link", "detection of client " << key << " abandoned");
        m_detection.reset();
        // Drop has no time argument; m_now holds the time, and every entry point sets it first.
        FinishDetection(m_now);
    }
}

void ServiceEngine::StartDetection(ClientKey owner, TimePoint now) {
    TESSEL_TRACE("link", "detection for client " << owner);
    Detection detection;
    // The serial lets Tick tell, after a send, whether m_detection is still the detection it was
    // sending.
    detection.serial = m_nextSerial++;
    detection.owner = owner;
    // The first step is due immediately.
    detection.nextAt = now;
    auto& steps = detection.steps;
    steps.push_back({Code(RecordType::ServiceBusy), {}});
    if (m_scenario.driverWarning) steps.push_back({Code(RecordType::DriverWarning), {}});
    steps.push_back({Code(RecordType::SensorSample), Bytes(m_source.Sample())});
    // Stages 0 to 12, each with maximum 13.
    for (std::int32_t stage = 0; stage < kStages; ++stage) {
        ProgressRecord progress{};
        progress.stage = stage;
        progress.maximum = kStages;
        steps.push_back({Code(RecordType::Progress), Bytes(progress)});
    }
    for (DetectionRecord& record : m_source.Detect()) steps.push_back({record.type, std::move(record.bytes)});
    steps.push_back({Code(RecordType::ServiceNotBusy), {}});
    // Under neverFinishes, 254 is the last step.
    if (!m_scenario.neverFinishes) steps.push_back({Code(RecordType::DetectionFinished), {}});
    m_detection = std::move(detection);
}

void ServiceEngine::FinishDetection(TimePoint now) {
    // Nothing is announced while a detection still runs or the startup busy time lasts. Tick calls
    // again once m_busyUntil passes.
    if (m_detection || Busy(now)) return;
    // Everyone waiting hears that the service is free, then the next detection asked for starts.
    AnnounceIdle();
    // A queued key whose client is gone is skipped; the loop stops as soon as one detection
    // starts.
    while (!m_detection && !m_waitingDetections.empty()) {
        const ClientKey next = m_waitingDetections.front();
        m_waitingDetections.pop_front();
        if (m_clients.contains(next)) StartDetection(next, now);
    }
}

void ServiceEngine::AnnounceIdle() {
    // Keys are collected first because SendTo can drop a client and erase it from m_clients.
    std::vector<ClientKey> waiting;
    for (auto& [key, client] : m_clients) {
        if (client.waitingForIdle) {
            client.waitingForIdle = false;
            waiting.push_back(key);
        }
    }
    for (const ClientKey key : waiting) SendTo(key, Code(RecordType::ServiceNotBusy), {});
}

void ServiceEngine::Tick(TimePoint now) {
    m_now = now;
    // Runs once, when the startup busy time is over.
    if (!m_busyAnnounced && now >= m_busyUntil) {
        m_busyAnnounced = true;
        TESSEL_TRACE("link", "the other detection is over");
        FinishDetection(now);
    }
    // With a zero step delay every step goes in one call; otherwise one step per delay.
    while (m_detection && m_detection->nextAt <= now) {
        const Step step = std::move(m_detection->steps.front());
        m_detection->steps.pop_front();
        const ClientKey owner = m_detection->owner;
        const std::uint64_t serial = m_detection->serial;
        // Setting idleAnnounced makes Busy false after 254, so waiting clients hear 254 while 255
        // is still queued.
        const bool idle = step.type == Code(RecordType::ServiceNotBusy);
        if (idle) {
            // The owner hears 254 in its sequence; the others waiting for the end hear it now.
            m_detection->idleAnnounced = true;
            const auto found = m_clients.find(owner);
            if (found != m_clients.end()) found->second.waitingForIdle = false;
        }
        SendTo(owner, step.type, step.bytes);
        // A dropped owner ended this detection, and another may have started in its place.
        if (!m_detection || m_detection->serial != serial) continue;
        if (idle) AnnounceIdle();
        if (!m_detection->steps.empty()) {
            m_detection->nextAt = now + m_timings.stepDelay;
            continue;
        }
        // The detection is reset before the scenario's Drop, so Drop does not treat it as
        // abandoned and FinishDetection runs once, below.
        m_detection.reset();
        const auto found = m_clients.find(owner);
        if (step.type == Code(RecordType::DetectionFinished) && m_scenario.disconnectAfterDetection &&
            found != m_clients.end()) {
            TESSEL_TRACE("link", "client " << owner << " disconnected after the detection (scenario)");
            found->second.link->Close();
            Drop(owner);
        }
        FinishDetection(now);
    }

    const bool anyStreaming =
        std::any_of(m_clients.begin(), m_clients.end(), [](const auto& entry) { return entry.second.streaming; });
    // Samples are taken only when some client streams. A late tick sends one sample and moves the
    // schedule to at least now; e.g. interval 5000 ms, due at 5000, tick at 17000: next due
    // becomes max(10000, 17000) = 17000, so missed intervals are not replayed one by one.
    if (now >= m_nextSample) {
        if (anyStreaming) Stream(Code(RecordType::SensorSample), Bytes(m_source.Sample()));
        m_nextSample = std::max(m_nextSample + m_timings.sampleInterval, now);
    }
    if (now >= m_nextLoad) {
        if (anyStreaming) Stream(Code(RecordType::LoadUpdate), Bytes(m_source.Loads()));
        m_nextLoad = std::max(m_nextLoad + m_timings.loadInterval, now);
    }
}

ServiceEngine::TimePoint ServiceEngine::NextDue(TimePoint now) const {
    // Capped at now plus the load interval so the host wakes at least that often, and never
    // earlier than now.
    TimePoint due = std::min({m_nextSample, m_nextLoad, now + m_timings.loadInterval});
    if (m_detection) due = std::min(due, m_detection->nextAt);
    if (!m_busyAnnounced) due = std::min(due, m_busyUntil);
    return std::max(due, now);
}

void ServiceEngine::SendTo(ClientKey key, std::int32_t type, std::span<const std::uint8_t> payload) {
    const auto found = m_clients.find(key);
    if (found == m_clients.end()) return;
    TESSEL_TRACE("records", "to client " << key << ": type " << type << ", " << payload.size() << " bytes");
    // A failed send drops the client, which may abandon its detection.
    if (found->second.link->Send(type, payload)) return;
    TESSEL_TRACE("link", "client " << key << " cannot be reached; dropped");
    Drop(key);
}

void ServiceEngine::Stream(std::int32_t type, std::span<const std::uint8_t> payload) {
    // Keys are collected first for the same reason as in AnnounceIdle.
    std::vector<ClientKey> streaming;
    for (const auto& [key, client] : m_clients) {
        if (client.streaming) streaming.push_back(key);
    }
    for (const ClientKey key : streaming) SendTo(key, type, payload);
}

}  // namespace tessel::service
