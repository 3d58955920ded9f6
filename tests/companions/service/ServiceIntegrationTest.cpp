// KestrixService.exe as the program meets it: a real process in a private runtime root, reached
// through the pipe "kestrixservice" and through its window "KestrixService".
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

#include "base/ByteOrder.h"
#include "engine/ReplayScript.h"
#include "platform/MessageLoop.h"
#include "platform/NamedMutex.h"
#include "platform/Pipe.h"
#include "platform/PipePoller.h"
#include "platform/Process.h"
#include "platform/WindowDirectory.h"
#include "service/HardwareRecords.h"
#include "service/PipeServerConnection.h"
#include "service/RecordFields.h"
#include "service/ServicePipeMessage.h"
#include "support/TestSupport.h"

namespace tessel::service {
namespace {

using namespace std::chrono_literals;

// Both executables are looked up in the build directory given at compile time.
const std::string kService = std::string(TESSEL_PROGRAM_BUILD_DIR) + "/KestrixService.exe";
const std::string kClient = std::string(TESSEL_PROGRAM_BUILD_DIR) + "/kestrix-client";

// Two records, a sample and a disk; the streams are slow unless a test asks otherwise.
std::string Script(const std::string& scenario = "{}", const std::string& timings = R"({"sampleIntervalMs": 600000,
                                                                                     "loadIntervalMs": 600000})") {
    // Scenario and timings are spliced in as raw JSON. The default timings of 600000 ms are ten
    // minutes of service time, which is 12 s of real time at the time scale of 50, so neither
    // stream is due within a short test. The script holds a CPU record, one PCI item, one type-28
    // item, a single sample, and disk 0 with raw value 777.
    return R"({ "scenario": )" + scenario + R"(, "timings": )" + timings + R"(,
      "records": [ { "type": 5, "fields": { "name": "Replay CPU", "coreCount": 6 } },
                   { "type": 17, "items": [ { "deviceId": "1237", "vendorId": "8086" } ] },
                   { "type": 28, "items": [ { "nType": 24, "driveNumber": 0 } ] } ],
      "samples": [ { "cpuTemperature": 47, "cpuUsage": 11, "memoryLoad": 33 } ],
      "smart": [ { "disk": 0, "attributes": [ { "id": 9, "name": "通电时间", "current": 97, "worst": 97,
                                                "threshold": 0, "raw": 777 } ] } ] })";
}

struct Record {
    std::int32_t type = 0;
    std::vector<std::uint8_t> payload;
};

// A running service, killed at the end of the test whatever happened.
class ServiceProcess {
public:
    // Every service runs with --time-scale 50 ahead of the test's own arguments; a failed spawn
    // throws and so fails the test.
    explicit ServiceProcess(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{kService, "--time-scale", "50"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto spawned = platform::Spawn(argv);
        if (!spawned) throw std::runtime_error(spawned.message);
        m_child = std::move(spawned.child);
    }
    // Wait(0ms) only polls; a service still running is killed and then reaped.
    ~ServiceProcess() {
        if (!m_child->Wait(0ms)) {
            m_child->Signal(SIGKILL);
            m_child->Wait();
        }
    }
    platform::ChildProcess& Child() { return *m_child; }

private:
    std::unique_ptr<platform::ChildProcess> m_child;
};

// The program's end of the pipe.
class Program {
public:
    Program() {
        // Waits up to 10 s for the service to listen, which also makes each test wait for a
        // freshly spawned service to start.
        auto pipe = platform::ConnectPipe("kestrixservice", 10s);
        if (!pipe) throw std::runtime_error("the service does not listen");
        m_connection = std::make_unique<PipeServerConnection>(std::move(pipe));
    }
    // The next record, its header checked; nothing when the pipe closed or nothing came.
    std::optional<Record> Next(std::chrono::milliseconds timeout = 10s) {
        std::span<const std::uint8_t> message;
        // Any result but Ok, such as a timeout or a closed pipe, gives nothing.
        if (m_connection->Receive(message, timeout) != platform::PipeResult::Ok) return std::nullopt;
        const auto record = DecodeServiceRecord(message);
        EXPECT_TRUE(record.has_value()) << "a record with a bad header";
        if (!record) return std::nullopt;
        // The little-endian length at offset 2 must count four bytes more than the payload.
        EXPECT_EQ(*ReadLe<std::uint32_t>(message, 2), 4 + record->payload.size()) << "length field";
        return Record{record->type, {record->payload.begin(), record->payload.end()}};
    }
    // The next record of `type`, skipping the live streams and anything else.
    std::optional<Record> NextOf(std::int32_t type) {
        // Each read waits up to 10 s, so a record that never comes ends the search only after a
        // quiet 10 s or a closed pipe.
        while (auto record = Next()) {
            if (record->type == type) return record;
        }
        return std::nullopt;
    }
    Registration Register() {
        const auto record = Next();
        // The first record of a connection must be the 20-byte registration; its identifier is
        // kept for every later request.
        if (!record || record->type != 1) {
            ADD_FAILURE() << "no registration";
            return {};
        }
        EXPECT_EQ(record->payload.size(), 20u);
        const auto registration = DecodeRegistration(record->payload);
        m_id = ServiceClientId{registration->clientIdPart1, registration->clientIdPart2};
        return *registration;
    }
    void Send(std::int32_t code, std::vector<std::uint8_t> payload = {}) {
        // ASSERT in a void helper returns only from the helper; the calling test goes on, marked
        // failed.
        ASSERT_EQ(m_connection->Send(EncodeServiceRequest(m_id, code, payload)), platform::PipeResult::Ok);
    }
    // A request to a service that may have dropped this client already.
    bool TrySend(std::int32_t code, std::vector<std::uint8_t> payload = {}) {
        return m_connection->Send(EncodeServiceRequest(m_id, code, payload)) == platform::PipeResult::Ok;
    }
    void SendRaw(const std::vector<std::uint8_t>& message) {
        ASSERT_EQ(m_connection->Send(message), platform::PipeResult::Ok);
    }
    // True once the service ended this pipe, without reading what waits in it.
    bool Ended() {
        // Polls once with a zero timeout, so it never blocks; callers repeat it through WaitUntil.
        platform::PipePoller poller;
        platform::PipeWatch watch{m_connection->NativeHandle()};
        watch.read = false;
        poller.Wait({&watch, 1}, 0ms);
        return watch.readable;
    }
    bool Closed() {
        std::span<const std::uint8_t> message;
        for (;;) {
            // Drains what is queued: true once the pipe reports Closed, false on a 10 s timeout or
            // any other error.
            const auto result = m_connection->Receive(message, 10s);
            if (result == platform::PipeResult::Closed) return true;
            if (result != platform::PipeResult::Ok) return false;
        }
    }

private:
    std::unique_ptr<PipeServerConnection> m_connection;
    ServiceClientId m_id;
};

// Entries of a folder of /proc (the threads or the descriptors of a process).
std::size_t CountEntries(const std::filesystem::path& folder) {
    // The error_code overloads end the count at the first error, for example once the process has
    // gone, instead of throwing.
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++count;
    return count;
}

// Waits (bounded) until `done` holds; false when it does not within the bound.
template <typename Predicate>
bool WaitUntil(Predicate done) {
    // Checks every 10 ms for up to 10 s of real time; the predicate is evaluated before each
    // deadline check.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class ServiceIntegrationTest : public ::testing::Test {
protected:
    std::string WriteScript(const std::string& text) {
        // Scripts are numbered script0.json, script1.json and so on, so each call in a test gets
        // its own file in the test's temporary folder.
        const auto path = m_dir / ("script" + std::to_string(m_scripts++) + ".json");
        test::WriteFile(path, text);
        return path.string();
    }
    test::ScopedRuntimeRoot m_root;
    test::TempDir m_dir;
    int m_scripts = 0;
};

TEST_F(ServiceIntegrationTest, DetectionArrivesInOrderAndRequestsAreAnswered) {
    ServiceProcess service({"--replay", WriteScript(Script())});
    Program program;
    const Registration registration = program.Register();
    EXPECT_EQ(registration.readyFlag, 1);
    EXPECT_TRUE(platform::NamedMutex::Exists("Global\\9F682656-2107-4196-B6C1-5412D789E589"));

    program.Send(1);
    std::vector<std::int32_t> types;
    while (auto record = program.Next()) {
        types.push_back(record->type);
        if (record->type == 5) {
            EXPECT_EQ(DecodeRecord<TCpuParams>(record->payload)->name.Text(), "Replay CPU");
        }
        if (record->type == 255) break;
    }
    // 253, one sample, 13 progress records, the three script records in order, then 254 and 255.
    std::vector<std::int32_t> expected{253, 3};
    expected.insert(expected.end(), 13, 2);
    expected.insert(expected.end(), {5, 17, 28, 254, 255});
    EXPECT_EQ(types, expected);

    // A frame with a bad checksum is dropped and the pipe goes on.
    auto bad = EncodeBareRequest(3);
    // Request 3 would end the service, so the answers that follow show the damaged frame was not
    // acted on.
    bad[6] ^= 0xFF;
    program.SendRaw(bad);
    program.Send(0);
    EXPECT_EQ(program.Next()->type, 254) << "an idle service answers a new-detection request at once";
    program.Send(5, {0, 0, 0, 0});
    const auto health = program.Next();
    ASSERT_TRUE(health);
    EXPECT_EQ(health->type, 250);
    // 7280 bytes whatever the attribute count; raw 777 comes from the script's disk 0.
    ASSERT_EQ(health->payload.size(), 7280u);
    EXPECT_EQ(DecodeRecord<TSmartReply>(health->payload)->raw[0], 777);

    program.Send(3);
    const auto status = service.Child().Wait(10s);
    ASSERT_TRUE(status.has_value()) << "request 3 ends the service";
    // An exit through request 3 is a success and releases the named mutex.
    EXPECT_TRUE(status->Succeeded());
    EXPECT_FALSE(platform::NamedMutex::Exists("Global\\9F682656-2107-4196-B6C1-5412D789E589"));
}

TEST_F(ServiceIntegrationTest, SecondServiceLeavesTheFirstServing) {
    ServiceProcess first({"--replay", WriteScript(Script())});
    Program program;
    program.Register();
    ServiceProcess second({"--replay", WriteScript(Script())});
    // The second service exits successfully on its own while the first keeps answering the
    // registered client.
    const auto status = second.Child().Wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->Succeeded());
    program.Send(5, {0, 0, 0, 0});
    EXPECT_EQ(program.Next()->type, 250);
}

TEST_F(ServiceIntegrationTest, ATerminationRequestEndsTheServiceCleanly) {
    const auto script = WriteScript(Script());
    {
        ServiceProcess service({"--replay", script});
        Program program;
        program.Register();
        // SIGTERM asks the service to end; it must exit successfully and close the client's pipe.
        ASSERT_TRUE(service.Child().Signal(SIGTERM));
        const auto status = service.Child().Wait(10s);
        ASSERT_TRUE(status.has_value()) << "the service did not end";
        EXPECT_TRUE(status->Succeeded());
        EXPECT_TRUE(program.Closed());
    }
    // The ready mutex and the pipe went with it: the next service serves at once.
    ServiceProcess next({"--replay", script});
    Program program;
    EXPECT_EQ(program.Register().readyFlag, 1);
}

TEST_F(ServiceIntegrationTest, StreamsSamplesAndLoadsWhileRegistered) {
    // Service time runs 50 times faster: a second of samples every 100 ms, loads every 20 ms.
    ServiceProcess service({"--replay", WriteScript(Script("{}", "{}"))});
    Program program;
    program.Register();
    int samples = 0;
    int loads = 0;
    // Each Next waits at most 10 s, so a stream that stops fails the assertion instead of hanging.
    while (samples < 3) {
        const auto record = program.Next();
        ASSERT_TRUE(record);
        if (record->type == 3) {
            ++samples;
            EXPECT_EQ(record->payload.size(), sizeof(SensorSample));
            EXPECT_EQ(DecodeRecord<SensorSample>(record->payload)->cpuTemperature, 47);
        }
        if (record->type == 21) {
            ++loads;
            EXPECT_EQ(DecodeRecord<LoadUpdate>(record->payload)->cpuUsage, 11);
        }
    }
    EXPECT_GE(loads, 2 * samples) << "loads come five times as often as samples";
    program.Send(2);
    // After leaving, nothing but what was already under way arrives.
    int after = 0;
    while (program.Next(500ms)) ++after;
    // After request 2, at most two more records may arrive, each within 500 ms of the last.
    EXPECT_LE(after, 2);
}

TEST_F(ServiceIntegrationTest, ChallengeAnswerIsChecked) {
    ServiceProcess service({"--replay", WriteScript(Script(R"({"challenge": true})"))});
    // One service takes two connections in turn; the wrong answer is off by 7.
    for (const bool right : {true, false}) {
        Program program;
        program.Register();
        const auto challenge = program.Next();
        ASSERT_TRUE(challenge);
        ASSERT_EQ(challenge->type, 251);
        const auto answer = DecodeChallenge(challenge->payload);
        ASSERT_TRUE(answer);
        program.Send(right ? *answer : *answer + 7);
        if (right) {
            program.Send(5, {0, 0, 0, 0});
            // NextOf skips any stream records that arrive ahead of the reply.
            EXPECT_EQ(program.NextOf(250)->payload.size(), 7280u);
        } else {
            EXPECT_TRUE(program.Closed()) << "a wrong answer ends the connection";
        }
    }
}

TEST_F(ServiceIntegrationTest, WindowChannelRegistersAndCarriesRecords) {
    ServiceProcess service({"--replay", WriteScript(Script())});
    { Program waitForStart; }

    // The pipe connection above only waits for the service to start listening; from here on the
    // test reaches it through windows alone.
    platform::MessageLoop loop;
    platform::WindowDirectory directory(loop);
    std::vector<Record> received;
    const auto window =
        directory.CreateWindow("TesselProgram", "", [&](platform::WindowMessage& message) -> std::int64_t {
            if (message.message != platform::WM_COPYDATA) return 0;
            const auto* data = message.Parameter<platform::CopyData>();
            received.push_back({static_cast<std::int32_t>(data->dwData), data->payload});
            return 1;
        });
    const auto serviceWindow = directory.FindWindow("KestrixService", std::nullopt);
    ASSERT_NE(serviceWindow, 0u);
    // The posted message carries this window's handle; the service answers by sending records to
    // it as WM_COPYDATA, starting with the registration.
    ASSERT_TRUE(directory.PostMessage(serviceWindow, platform::WM_USER + 0x1000, window, 0));
    // Pumps in 50 ms slices for up to 10 s until the latest record has the type asked for.
    const auto pumpUntil = [&](std::int32_t type) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            loop.PumpFor(50ms);
            if (!received.empty() && received.back().type == type) return true;
        }
        return false;
    };
    ASSERT_TRUE(pumpUntil(1));
    ASSERT_EQ(received.back().payload.size(), 20u);
    const auto registration = DecodeRegistration(received.back().payload);

    // A request: the client identifier, then the payload.
    std::vector<std::uint8_t> request(8);
    // Each 32-bit half is written little-endian, part 1 at bytes 0 to 3 and part 2 at bytes 4 to
    // 7; for example 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        request[i] = static_cast<std::uint8_t>(registration->clientIdPart1 >> (8 * i));
        request[4 + i] = static_cast<std::uint8_t>(registration->clientIdPart2 >> (8 * i));
    }
    // The service answers while this thread waits for it, so the send runs on a helper thread.
    std::thread sender([&] { (void)directory.SendCopyData(serviceWindow, window, 1, request, 2s); });
    ASSERT_TRUE(pumpUntil(255));
    sender.join();
    EXPECT_EQ(received[1].type, 253);
    // The registration, 253 and the sample, 13 progress records, the three script records, then
    // 254 and 255: 21 in all.
    EXPECT_EQ(received.size(), 1u + 2u + 13u + 3u + 2u);
    EXPECT_EQ(std::count_if(received.begin(), received.end(), [](const Record& r) { return r.type == 251; }), 0)
        << "no challenge on the window channel";
}

TEST_F(ServiceIntegrationTest, ClientPrintsTheDetection) {
    ServiceProcess service({"--replay", WriteScript(Script())});
    { Program waitForStart; }
    platform::SpawnOptions options;
    options.output = platform::OutputMode::Capture;
    // The client runs with --once and its standard output is captured; the lines checked follow
    // FormatRecord's layout.
    auto client = platform::Spawn({kClient, "--once"}, options);
    ASSERT_TRUE(client) << client.message;
    const auto output = client.child->ReadOutput(30s);
    EXPECT_TRUE(client.child->Wait(10s)->Succeeded());
    EXPECT_NE(output.output.find("[1] registration (20 bytes)"), std::string::npos) << output.output;
    EXPECT_NE(output.output.find("[5] processor (1536 bytes)\n    name: Replay CPU\n    coreCount: 6\n"),
              std::string::npos)
        << output.output;
    EXPECT_NE(output.output.find("[255] detection finished"), std::string::npos);
}

struct PlaceCase {
    const char* what;
    bool clientsAsk;  // the clients holding every place have asked for something
};

const PlaceCase kPlaceCases[] = {
    {"every place taken by a client that asked for something: the newcomer is refused", true},
    {"places merely held open: the oldest gives way to the newcomer", false},
};

// With --max-clients 3 and three clients in place, a fourth is refused when all three have made a
// request. Otherwise it takes the place of the oldest, whose pipe is then closed.
TEST_F(ServiceIntegrationTest, ANewcomerBeyondTheLimitIsRefusedOrTakesTheOldestIdlePlace) {
    const auto script = WriteScript(Script());
    for (const PlaceCase& c : kPlaceCases) {
        // Each case gets a fresh service, killed at the end of the iteration after the clients,
        // which are declared later and so destroyed first.
        ServiceProcess service({"--replay", script, "--max-clients", "3"});
        std::vector<std::unique_ptr<Program>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<Program>());
            held.back()->Register();
            if (c.clientsAsk) {
                held.back()->Send(5, {0, 0, 0, 0});
                ASSERT_TRUE(held.back()->NextOf(250)) << c.what;
            }
        }
        Program newcomer;
        if (c.clientsAsk) {
            EXPECT_TRUE(newcomer.Closed()) << c.what;
        } else {
            const auto registration = newcomer.Next();
            ASSERT_TRUE(registration) << c.what;
            EXPECT_EQ(registration->type, 1) << c.what;
            EXPECT_TRUE(held.front()->Closed()) << c.what;
            held.erase(held.begin());
        }
        // Those still served go on as before.
        for (const auto& program : held) {
            program->Send(5, {0, 0, 0, 0});
            EXPECT_TRUE(program->NextOf(250)) << c.what;
        }
    }
}

TEST_F(ServiceIntegrationTest, ThreadsDoNotGrowWithTheClients) {
    ServiceProcess service({"--replay", WriteScript(Script())});
    Program first;
    first.Register();
    // On Linux, /proc/<pid>/task has one entry per thread of the process.
    const auto tasks = std::filesystem::path("/proc") / std::to_string(service.Child().Pid()) / "task";
    const std::size_t alone = CountEntries(tasks);
    std::vector<std::unique_ptr<Program>> more;
    for (int i = 0; i < 20; ++i) {
        more.push_back(std::make_unique<Program>());
        more.back()->Register();
    }
    EXPECT_EQ(CountEntries(tasks), alone) << "20 more clients";
}

TEST_F(ServiceIntegrationTest, EndedConnectionsFreeTheirDescriptorsWithoutWaitingForANewOne) {
    ServiceProcess service({"--replay", WriteScript(Script())});
    Program first;
    first.Register();
    // On Linux, /proc/<pid>/fd has one entry per open descriptor of the process.
    const auto descriptors = std::filesystem::path("/proc") / std::to_string(service.Child().Pid()) / "fd";
    const std::size_t served = CountEntries(descriptors);
    std::vector<std::unique_ptr<platform::PipeConnection>> crowd;
    // Thirty bare connections that never register: the service must accept each one, holding one
    // descriptor per connection, and free them once they close.
    for (int i = 0; i < 30; ++i) {
        auto connection = platform::ConnectPipe("kestrixservice", 10s);
        ASSERT_TRUE(connection) << i;
        crowd.push_back(std::move(connection));
    }
    ASSERT_TRUE(WaitUntil([&] { return CountEntries(descriptors) >= served + 30; })) << "the crowd was not accepted";
    crowd.clear();
    // No one connects meanwhile: a descriptor left to the next accept would stay taken, and the
    // service out of descriptors would never accept again.
    EXPECT_TRUE(WaitUntil([&] { return CountEntries(descriptors) <= served; }))
        << "the ended connections kept their descriptors";
    first.Send(5, {0, 0, 0, 0});
    EXPECT_TRUE(first.NextOf(250));
}

TEST_F(ServiceIntegrationTest, AClientThatStopsReadingIsDroppedAndHoldsUpNoOne) {
    ServiceProcess service({"--replay", WriteScript(Script())});
    Program sleeper;
    sleeper.Register();
    // Disk-health replies of 7 KiB each, two megabytes of them, that the sleeper never reads.
    for (int i = 0; i < 300; ++i) {
        // Each request brings a 7280-byte reply, so 300 of them make about 2.2 MB. Sending stops
        // early once the service drops the sleeper and a send fails.
        if (!sleeper.TrySend(5, {0, 0, 0, 0})) break;
    }

    Program program;
    program.Register();
    // HasFailure catches a failed connection or registration of the second client.
    ASSERT_FALSE(HasFailure()) << "the service stopped serving";
    program.Send(1);
    // A full detection for the second client, run while the sleeper's replies stay unread.
    EXPECT_TRUE(program.NextOf(255)) << "the detection did not complete";
    // The service ends the sleeper's pipe while the sleeper still reads nothing; the sleeper then
    // reads what it was sent before, and the end.
    EXPECT_TRUE(WaitUntil([&] { return sleeper.Ended(); })) << "the sleeper was not dropped";
    EXPECT_TRUE(sleeper.Closed());
}

TEST_F(ServiceIntegrationTest, ARequestLongerThanAnyOfTheProgramIsDroppedAndThePipeGoesOn) {
    ServiceProcess service({"--replay", WriteScript(Script())});
    Program program;
    program.Register();
    // A 100 KiB payload for request 5, larger than any request of the program, followed by a
    // request 0.
    std::vector<std::uint8_t> huge(100 * 1024);
    program.Send(5, huge);
    program.Send(0);
    const auto next = program.Next();
    ASSERT_TRUE(next);
    // The next record must be the 254 answering request 0, so no disk-health reply to the long
    // request came before it.
    EXPECT_EQ(next->type, 254) << "the long request was answered";
}

TEST_F(ServiceIntegrationTest, RealModeReportsThisMachineInWholeRecords) {
    // With no --replay or --sysroot, the service probes the machine it runs on.
    ServiceProcess service({});
    Program program;
    program.Register();
    program.Send(1);
    std::map<std::int32_t, std::vector<std::uint8_t>> records;
    while (auto record = program.Next()) {
        // A type seen more than once keeps its last payload.
        records[record->type] = record->payload;
        if (record->type == 255) break;
    }
    for (const auto& [type, payload] : records) {
        // Types without a known layout are skipped; a list must be a whole number of items, and a
        // fixed record exactly its size.
        const RecordLayout* layout = FindRecordLayout(type);
        if (layout == nullptr) continue;
        if (layout->IsList()) {
            EXPECT_EQ(payload.size() % layout->itemSize, 0u) << "type " << type;
        } else {
            EXPECT_EQ(payload.size(), layout->RecordSize()) << "type " << type;
        }
    }
    for (std::int32_t type = 4; type <= 28; ++type) {
        // Types 4 to 28 except 21, 26 and 27 must each arrive in a detection.
        if (type == 21 || type == 26 || type == 27) continue;
        EXPECT_TRUE(records.contains(type)) << "type " << type << " is part of every detection";
    }
    // What every Linux machine can answer: its processor and its memory.
    const auto summary = DecodeRecord<TSummaryParams>(records[4]);
    EXPECT_TRUE(summary->processor.Present());
    EXPECT_TRUE(summary->memory.Present());
    EXPECT_TRUE(summary->operatingSystem.Present());
    const auto sample = DecodeRecord<SensorSample>(records[3]);
    // The sample here is the last type-3 record received, and its memory load must lie between 1
    // and 100 percent.
    EXPECT_GT(sample->memoryLoad, 0);
    EXPECT_LE(sample->memoryLoad, 100);
}

TEST_F(ServiceIntegrationTest, CapturedMachineIsServedThroughTheRealProbeAndDumpedAsAScript) {
    const std::string laptop = test::Fixture("machines/laptop").string();
    std::map<std::int32_t, std::vector<std::uint8_t>> served;
    {
        // The service reads the captured laptop tree given by --sysroot instead of the running
        // machine.
        ServiceProcess service({"--sysroot", laptop});
        Program program;
        program.Register();
        program.Send(1);
        while (auto record = program.Next()) {
            // Only the first payload of each type is kept, so a later stream sample does not
            // replace the one served with the detection.
            if (!served.contains(record->type)) served[record->type] = record->payload;
            if (record->type == 255) break;
        }
    }
    const auto summary = DecodeRecord<TSummaryParams>(served[4]);
    EXPECT_EQ(summary->computerModel.Text(), "LENOVO ThinkPad X1 Carbon 7th 笔记本电脑");
    EXPECT_EQ(summary->batteryPresent, 1);
    const auto sample = DecodeRecord<SensorSample>(served[3]);
    EXPECT_EQ(sample->cpuTemperature, 52);
    EXPECT_EQ(sample->battery.powerState.Text(), "正在充电");

    // The dump of the same tree plays back the same hardware records.
    const auto script = m_dir / "laptop.json";
    // --dump writes the same tree's records as a replay script to the given path; the process must
    // end successfully within 30 s.
    auto dump = platform::Spawn({kService, "--sysroot", laptop, "--dump", script.string()});
    ASSERT_TRUE(dump) << dump.message;
    const auto status = dump.child->Wait(30s);
    ASSERT_TRUE(status && status->Succeeded());
    const ReplayScript played = ParseReplayScript(test::ReadFile(script));
    ASSERT_FALSE(played.records.empty());
    for (const DetectionRecord& record : played.records) {
        // served[record.type] yields an empty payload for a type never served, so such a record
        // fails the comparison unless it is empty too.
        EXPECT_EQ(record.bytes, served[record.type]) << "type " << record.type;
    }
}

}  // namespace
}  // namespace tessel::service
