/*
 * Exercises ServiceEngine against fakes and a virtual clock. Each test builds an engine over
 * FakeSource with a counter for randomness and a fixed start time, then connects FakeLink clients.
 * Time moves only through the time points passed to Connect, Request, Tick and Disconnect, so
 * record order and cadence are exact. FakeLink keeps every record sent and takes the client
 * identifier from each registration (type 1), which Ask then puts into requests. Record types are
 * checked as raw numbers, e.g. 253 to 255 framing a detection, 3 samples, 21 loads and 250
 * disk-health replies.
 */
#include "engine/ServiceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "service/HardwareRecords.h"

namespace tessel::service {
namespace {

using namespace std::chrono_literals;
using TimePoint = ServiceEngine::TimePoint;

// Keeps its own copy of the payload, since Send receives only a view of it.
struct SentRecord {
    std::int32_t type;
    std::vector<std::uint8_t> payload;
};

class FakeLink final : public ClientLink {
public:
    explicit FakeLink(bool pipe = true) : m_pipe(pipe) {}
    // Fails once the link is closed or marked unreachable, which the engine must treat as a lost
    // client; only successful sends are recorded.
    bool Send(std::int32_t type, std::span<const std::uint8_t> payload) override {
        if (closed || unreachable) return false;
        if (type == 1) {
            const auto registration = DecodeRegistration(payload);
            id = {registration->clientIdPart1, registration->clientIdPart2};
        }
        sent.push_back({type, {payload.begin(), payload.end()}});
        return true;
    }
    void Close() override { closed = true; }
    // false plays the window channel, on which no challenge is sent.
    bool PipeMode() const override { return m_pipe; }

    std::vector<std::int32_t> Types() const {
        std::vector<std::int32_t> types;
        for (const auto& record : sent) types.push_back(record.type);
        return types;
    }
    std::size_t Count(std::int32_t type) const {
        return static_cast<std::size_t>(
            std::count_if(sent.begin(), sent.end(), [type](const SentRecord& r) { return r.type == type; }));
    }
    // Scans backwards so the latest registration wins; with none, it records a failure and returns
    // an empty Registration.
    Registration LastRegistration() const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if (it->type == 1) return *DecodeRegistration(it->payload);
        }
        ADD_FAILURE() << "no registration";
        return {};
    }

    std::vector<SentRecord> sent;
    ServiceClientId id;  // from the last registration
    bool closed = false;
    bool unreachable = false;

private:
    bool m_pipe;
};

class FakeSource final : public HardwareSource {
public:
    // Counts each call and returns a zero-filled summary (type 4), a CPU record named "Test CPU"
    // (type 5) and an empty type-28 list.
    std::vector<DetectionRecord> Detect() override {
        ++detections;
        TCpuParams cpu{};
        cpu.name.Set("Test CPU");
        return {{4, std::vector<std::uint8_t>(sizeof(TSummaryParams))}, {5, EncodeRecord(cpu)}, {28, {}}};
    }
    SensorSample Sample() override {
        SensorSample sample{};
        // Temperatures rise 40, 41, 42 and so on, so successive samples differ.
        sample.cpuTemperature = 40 + samples++;
        return sample;
    }
    LoadUpdate Loads() override {
        LoadUpdate loads{};
        loads.cpuUsage = 7;
        return loads;
    }
    TSmartReply Smart(std::int32_t diskIndex) override {
        TSmartReply reply{};
        reply.attributeCount = 1;
        reply.attributeIds[0] = 9;
        // Echoes the disk index into raw[0] so a test can see which disk was asked for.
        reply.raw[0] = diskIndex;
        return reply;
    }
    int detections = 0;
    int samples = 0;
};

ServiceClientId IdOf(const FakeLink& link) {
    return link.id;
}

class ServiceEngineTest : public ::testing::Test {
protected:
    // Replaces any earlier engine. The random source yields n * 0x100000001, the counter n in both
    // 32-bit halves, e.g. 0x0000000100000001 on the first call, so identifiers are non-zero and
    // distinct per client.
    ServiceEngine& Make(ServiceScenario scenario = {}, EngineTimings timings = {}) {
        m_engine = std::make_unique<ServiceEngine>(
            m_source, scenario, timings, [this] { return ++m_random * 0x100000001ULL; }, m_start);
        return *m_engine;
    }
    // Addresses the request with the link's last registered identifier and times it at m_start +
    // at; the payload stays in m_payload until the next Ask.
    void Ask(ServiceEngine::ClientKey key, const FakeLink& link, std::int32_t code,
             std::vector<std::uint8_t> payload = {}, std::chrono::milliseconds at = 0ms) {
        m_payload = std::move(payload);
        m_engine->Request(key, ServiceRequest{IdOf(link), code, m_payload}, m_start + at);
    }
    TimePoint At(std::chrono::milliseconds offset) const { return m_start + offset; }

    FakeSource m_source;
    TimePoint m_start{std::chrono::hours(1)};
    std::uint64_t m_random = 0;
    std::unique_ptr<ServiceEngine> m_engine;
    std::vector<std::uint8_t> m_payload;
};

// With 13 stages the sequence is 253, optionally 252, one sample (3), 13 progress records (2), the
// three FakeSource records 4, 5 and 28, then 254 and 255. That makes 20 types, or 21 with the
// warning.
std::vector<std::int32_t> DetectionTypes(bool driverWarning = false) {
    std::vector<std::int32_t> types{253};
    if (driverWarning) types.push_back(252);
    types.push_back(3);
    for (int stage = 0; stage < ServiceEngine::kStages; ++stage) types.push_back(2);
    types.insert(types.end(), {4, 5, 28, 254, 255});
    return types;
}

TEST_F(ServiceEngineTest, RegistrationCarriesAnIdentifierAndTheReadyFlag) {
    ServiceEngine& engine = Make();
    auto link = std::make_shared<FakeLink>();
    engine.Connect(link, At(0ms));
    ASSERT_EQ(link->Types(), std::vector<std::int32_t>{1});
    EXPECT_EQ(link->sent[0].payload.size(), sizeof(RegistrationRecord));
    const Registration registration = link->LastRegistration();
    EXPECT_NE(registration.clientIdPart1 | registration.clientIdPart2, 0u);
    EXPECT_EQ(registration.readyFlag, 1);

    auto second = std::make_shared<FakeLink>();
    engine.Connect(second, At(0ms));
    EXPECT_FALSE(IdOf(*second) == IdOf(*link)) << "every client gets its own identifier";
}

// The first step goes out during Request and later steps on Ticks spaced 10 ms apart; thirty ticks
// reaching 300 ms are more than the remaining 19 steps need.
TEST_F(ServiceEngineTest, DetectionSendsItsRecordsInOrderSpacedByTheStepDelay) {
    ServiceEngine& engine = Make({}, {.stepDelay = 10ms});
    auto link = std::make_shared<FakeLink>();
    const auto key = engine.Connect(link, At(0ms));
    link->sent.clear();
    Ask(key, *link, 1);
    EXPECT_EQ(link->Types(), std::vector<std::int32_t>{253}) << "only the first step goes at once";
    for (int step = 1; step <= 30; ++step) engine.Tick(At(std::chrono::milliseconds(10 * step)));
    // Samples and loads of the stream are not due within 300 ms.
    EXPECT_EQ(link->Types(), DetectionTypes());
    int expectedStage = 0;
    for (const SentRecord& record : link->sent) {
        if (record.type != 2) continue;
        const auto progress = DecodeRecord<ProgressRecord>(record.payload);
        EXPECT_EQ(progress->stage, expectedStage++);
        EXPECT_EQ(progress->maximum, 13);
    }
    // Index 16 is type 5: 253 at 0, the sample at 1, progress at 2 to 14, the summary at 15.
    EXPECT_EQ(DecodeRecord<TCpuParams>(link->sent[16].payload)->name.Text(), "Test CPU");
    EXPECT_FALSE(engine.Busy(At(300ms)));
}

TEST_F(ServiceEngineTest, ScenariosShapeTheDetection) {
    {
        // With default timings no Tick is needed, because the whole sequence goes out inside the
        // request. The warning adds 252 after 253, and disconnecting after detection closes the
        // link and removes the client.
        ServiceEngine& engine = Make({.driverWarning = true, .disconnectAfterDetection = true});
        auto link = std::make_shared<FakeLink>();
        const auto key = engine.Connect(link, At(0ms));
        link->sent.clear();
        Ask(key, *link, 1);
        EXPECT_EQ(link->Types(), DetectionTypes(true));
        EXPECT_TRUE(link->closed);
        EXPECT_EQ(engine.ClientCount(), 0u);
    }
    {
        ServiceEngine& engine = Make({.neverFinishes = true});
        auto link = std::make_shared<FakeLink>();
        const auto key = engine.Connect(link, At(0ms));
        Ask(key, *link, 1);
        EXPECT_EQ(link->Count(254), 1u);
        EXPECT_EQ(link->Count(255), 0u);
    }
    {
        ServiceEngine& engine = Make({.neverRegisters = true});
        auto link = std::make_shared<FakeLink>();
        const auto key = engine.Connect(link, At(0ms));
        // A bare code with no identifier; under this scenario the engine sends nothing at all, not
        // even stream records after 20 s.
        engine.Request(key, ServiceRequest{std::nullopt, 1, {}}, At(0ms));
        engine.Tick(At(20s));
        EXPECT_TRUE(link->sent.empty());
    }
}

TEST_F(ServiceEngineTest, BusyServiceRegistersWithFlagZeroAndAnnouncesTheEnd) {
    // The service counts as busy for its first 3 s: a registration at 500 ms carries flag 0, and a
    // detection asked at 600 ms is held until then.
    ServiceEngine& engine = Make({.busyAtStart = 3s});
    auto link = std::make_shared<FakeLink>();
    const auto key = engine.Connect(link, At(500ms));
    EXPECT_EQ(link->LastRegistration().readyFlag, 0);
    Ask(key, *link, 1, {}, 600ms);  // waits its turn
    engine.Tick(At(2999ms));
    EXPECT_EQ(link->Count(254), 0u);
    EXPECT_EQ(link->Count(253), 0u);
    engine.Tick(At(3s));
    // The end of the other detection is announced, then this client's detection runs.
    auto types = link->Types();
    // Load records (21) interleave with the rest, so they are removed before indexing; types[0] is
    // the registration.
    std::erase(types, 21);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[1], 254);
    EXPECT_EQ(types[2], 253);
    EXPECT_EQ(link->Count(255), 1u);
}

// An idle service answers request 0 with 254 at once. During a detection the request is held, and
// a client that registered meanwhile also gets the 254 when the detection ends.
TEST_F(ServiceEngineTest, NewDetectionRequestIsAnsweredOnceIdle) {
    ServiceEngine& engine = Make({}, {.stepDelay = 10ms});
    auto first = std::make_shared<FakeLink>();
    auto second = std::make_shared<FakeLink>();
    const auto firstKey = engine.Connect(first, At(0ms));
    const auto secondKey = engine.Connect(second, At(0ms));
    Ask(firstKey, *first, 0);
    EXPECT_EQ(first->Types().back(), 254) << "an idle service answers at once";

    Ask(firstKey, *first, 1);
    Ask(secondKey, *second, 0);
    auto third = std::make_shared<FakeLink>();
    engine.Connect(third, At(0ms));
    EXPECT_EQ(third->LastRegistration().readyFlag, 0) << "registered during a detection";
    EXPECT_EQ(second->Count(254), 0u);
    for (int step = 1; step <= 40; ++step) engine.Tick(At(std::chrono::milliseconds(10 * step)));
    EXPECT_EQ(second->Count(254), 1u);
    EXPECT_EQ(third->Count(254), 1u);
    EXPECT_EQ(second->Count(253), 0u) << "the detection went to its owner only";
}

// When the owner of the running detection disconnects, the other client's queued detection starts
// on the spot: its 253 arrives with no Tick.
TEST_F(ServiceEngineTest, OwnerLeavingHandsTheServiceToTheNextWaitingDetection) {
    ServiceEngine& engine = Make({}, {.stepDelay = 10ms});
    auto first = std::make_shared<FakeLink>();
    auto second = std::make_shared<FakeLink>();
    const auto firstKey = engine.Connect(first, At(0ms));
    const auto secondKey = engine.Connect(second, At(0ms));
    Ask(firstKey, *first, 1);
    Ask(secondKey, *second, 1);
    EXPECT_EQ(second->Count(253), 0u);
    engine.Disconnect(firstKey, At(5ms));
    EXPECT_EQ(second->Count(253), 1u);
    // An owner that cannot be reached any more is dropped the same way.
    second->unreachable = true;
    // The failing send on this tick drops the owner; with no client left the service is idle.
    engine.Tick(At(15ms));
    EXPECT_EQ(engine.ClientCount(), 0u);
    EXPECT_FALSE(engine.Busy(At(15ms)));
}

// Request 5 takes a disk index as four little-endian bytes: {2, 0, 0, 0} is disk 2, which
// FakeSource echoes into raw[0].
TEST_F(ServiceEngineTest, DiskHealthIsAlwaysAnsweredWithAWholeRecord) {
    ServiceEngine& engine = Make();
    auto link = std::make_shared<FakeLink>();
    const auto key = engine.Connect(link, At(0ms));
    Ask(key, *link, 5, {2, 0, 0, 0});
    Ask(key, *link, 5, {});  // no disk index: still answered, with no attributes
    ASSERT_EQ(link->Count(250), 2u);
    // sent[0] is the registration, so the replies are at 1 and 2.
    const auto withIndex = DecodeRecord<TSmartReply>(link->sent[1].payload);
    EXPECT_EQ(link->sent[1].payload.size(), 7280u);
    EXPECT_EQ(withIndex->attributeCount, 1);
    EXPECT_EQ(withIndex->raw[0], 2);
    EXPECT_EQ(DecodeRecord<TSmartReply>(link->sent[2].payload)->attributeCount, 0);
}

// With the default cadence a sample (3) comes every 5 s and loads (21) every second. Ticks every
// 100 ms up to 10 s therefore give samples at 5 and 10 s and loads at 1 to 10 s, and the next
// thing due after 10 s is the load at 11 s.
TEST_F(ServiceEngineTest, StreamsFollowTheirCadenceUntilTheClientLeaves) {
    ServiceEngine& engine = Make();
    auto link = std::make_shared<FakeLink>();
    const auto key = engine.Connect(link, At(0ms));
    for (auto t = 0ms; t <= 10s; t += 100ms) engine.Tick(At(t));
    EXPECT_EQ(link->Count(3), 2u);    // at 5 s and 10 s
    EXPECT_EQ(link->Count(21), 10u);  // every second
    EXPECT_EQ(engine.NextDue(At(10s)), At(11s));

    // Request 2 ends this client's streams, so nothing is sent in the following 10 s.
    Ask(key, *link, 2, {}, 10s);
    const std::size_t before = link->sent.size();
    for (std::chrono::milliseconds t = 10s; t <= 20s; t += 100ms) engine.Tick(At(t));
    EXPECT_EQ(link->sent.size(), before);
    // A service that was not ticked for a while does not send a burst to catch up.
    auto late = std::make_shared<FakeLink>();
    engine.Connect(late, At(20s));
    // 40 s without a Tick yield one load, not forty.
    engine.Tick(At(60s));
    EXPECT_EQ(late->Count(21), 1u);
}

TEST_F(ServiceEngineTest, RequestsOfOtherClientsOrBeforeRegistrationAreDropped) {
    ServiceEngine& engine = Make();
    auto link = std::make_shared<FakeLink>();
    const auto key = engine.Connect(link, At(0ms));
    ServiceClientId foreign = IdOf(*link);
    // Flipping one bit of the second half gives an identifier no client holds, so request 3, which
    // asks the service to exit, must be ignored.
    foreign.second ^= 1;
    engine.Request(key, ServiceRequest{foreign, 3, {}}, At(0ms));
    EXPECT_FALSE(engine.ExitRequested());
    engine.Request(key, ServiceRequest{std::nullopt, 3, {}}, At(0ms));  // a bare code is the client's own
    EXPECT_TRUE(engine.ExitRequested());
}

TEST_F(ServiceEngineTest, ChallengeOnThePipeMustBeAnsweredRightly) {
    ServiceEngine& engine = Make({.challenge = true});
    auto window = std::make_shared<FakeLink>(false);
    engine.Connect(window, At(0ms));
    EXPECT_EQ(window->Count(kChallengeRecordType), 0u) << "challenges travel only on the pipe";

    // The pipe link receives the registration, then the challenge; the answer decoded from it is
    // at least 1000 and goes back as the request code. A wrong answer closes the link, so the
    // disk-health request that follows gets no reply.
    for (const bool right : {true, false}) {
        auto link = std::make_shared<FakeLink>();
        const auto key = engine.Connect(link, At(0ms));
        ASSERT_EQ(link->Types(), (std::vector<std::int32_t>{1, kChallengeRecordType}));
        const auto answer = DecodeChallenge(link->sent[1].payload);
        ASSERT_TRUE(answer.has_value());
        EXPECT_GE(*answer, 1000);
        Ask(key, *link, right ? *answer : *answer + 1);
        EXPECT_EQ(link->closed, !right);
        Ask(key, *link, 5, {0, 0, 0, 0});
        EXPECT_EQ(link->Count(250), right ? 1u : 0u);
    }
}

}  // namespace
}  // namespace tessel::service
