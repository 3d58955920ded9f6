#include "host/ServiceHost.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "base/Log.h"
#include "platform/TerminationRequest.h"
#include "service/PipeServerConnection.h"

namespace tessel::service {
namespace {

// Messages of the service's own event window (from its threads to the loop).
constexpr std::uint32_t kConnectedEvent = platform::WM_USER + 1;
constexpr std::uint32_t kRequestEvent = platform::WM_USER + 2;
constexpr std::uint32_t kDisconnectedEvent = platform::WM_USER + 3;
constexpr std::uint32_t kTerminationEvent = platform::WM_USER + 4;  // only wakes the loop

// The loop sleeps until the engine's next due work, at most this long. A termination request
// wakes it through the platform; where that cannot be had, the loop looks for one this often.
constexpr std::chrono::milliseconds kLongestWait{1000};
constexpr std::chrono::milliseconds kTerminationPoll{100};
// A record to a program window that does not take it in this time is dropped.
constexpr std::chrono::milliseconds kWindowSendTimeout{2000};
// Requests of one client that the loop has not handled yet; beyond them the pipe thread reads no
// more of that client until the loop has caught up, so a flood never piles up in the loop's queue.
constexpr int kMaxPendingRequests = 32;
// Pipe messages read from one client in a round, so that one busy sender cannot starve the others.
constexpr int kReadsPerRound = 16;
// Malformed requests in a row after which a client is taken for a garbage sender and dropped.
constexpr int kMaxMalformedRequests = 16;
// Newcomers accepted in a round before the clients already served get their turn.
constexpr int kAcceptsPerRound = 64;

}  // namespace

class ServiceHost::PipeLink final : public ClientLink {
public:
    PipeLink(std::unique_ptr<PipeServerConnection> connection, platform::PipePoller& poller)
        : m_connection(std::move(connection)), m_poller(poller) {}
    bool Send(std::int32_t type, std::span<const std::uint8_t> payload) override {
        switch (m_connection->Queue(EncodeServiceRecord(type, payload))) {
            case PipeServerConnection::QueueResult::Sent:
                return true;
            case PipeServerConnection::QueueResult::Queued:
                m_poller.Wake();  // the pipe thread now waits for room in this pipe too
                return true;
            case PipeServerConnection::QueueResult::Full:
                TESSEL_TRACE("pipe", "client " << key << " does not read; its queue is full");
                Close();
                return false;
            case PipeServerConnection::QueueResult::Closed:
                Close();
                return false;
        }
        return false;
    }
    // The pipe thread sees the end and reports the disconnection.
    void Close() override { m_connection->Shutdown(); }
    bool PipeMode() const override { return true; }
    PipeServerConnection& Connection() { return *m_connection; }

    ServiceEngine::ClientKey key = 0;  // loop thread only
    std::atomic<int> pending{0};       // requests posted to the loop and not yet handled
    bool asked = false;                // pipe thread only: a well-formed request came
    int malformed = 0;                 // pipe thread only: malformed requests in a row

private:
    std::unique_ptr<PipeServerConnection> m_connection;
    platform::PipePoller& m_poller;
};

class ServiceHost::WindowLink final : public ClientLink {
public:
    WindowLink(platform::WindowDirectory& directory, platform::WindowHandle program, platform::WindowHandle service)
        : m_directory(directory), m_program(program), m_service(service) {}
    bool Send(std::int32_t type, std::span<const std::uint8_t> payload) override {
        const auto outcome = m_directory.SendCopyData(m_program, m_service, static_cast<std::uint32_t>(type), payload,
                                                      kWindowSendTimeout);
        // A record that timed out is lost; a window that is gone ends the client.
        return outcome.status != platform::SendStatus::NoWindow;
    }
    void Close() override {}
    bool PipeMode() const override { return false; }

private:
    platform::WindowDirectory& m_directory;
    platform::WindowHandle m_program;
    platform::WindowHandle m_service;
};

struct ServiceHost::ConnectionEvent final : platform::MessageParameter {
    std::shared_ptr<PipeLink> link;
    std::optional<ServiceRequest> request;
    std::vector<std::uint8_t> payload;  // what request->payload views
};

ServiceHost::ServiceHost(HardwareSource& source, HostOptions options)
    : m_source(source),
      m_options(options),
      m_clock(m_options.clock != nullptr ? *m_options.clock : DefaultClock(), m_options.timeScale) {}

ServiceHost::~ServiceHost() {
    Stop();
}

ServiceHost::StartResult ServiceHost::Start() {
    auto [mutex, result] = platform::NamedMutex::Create(kServiceReadyMutex);
    if (result == platform::NamedMutex::Result::AlreadyExists) return StartResult::AlreadyRunning;
    if (!mutex) return StartResult::Failed;
    m_readyMutex = std::move(mutex);

    m_directory = std::make_unique<platform::WindowDirectory>(m_loop);
    m_serviceWindow =
        m_directory->CreateWindow(kServiceWindowClass, kServiceWindowClass,
                                  [this](platform::WindowMessage& message) { return HandleWindow(message); });
    m_eventWindow = m_loop.CreateWindow([this](platform::WindowMessage& message) { return HandleEvent(message); });
    m_listener = platform::PipeListener::Create(kServicePipeName);
    if (m_serviceWindow == 0 || !m_listener) return StartResult::Failed;

    std::random_device device;
    auto generator = std::make_shared<std::mt19937_64>((std::uint64_t{device()} << 32) ^ device());
    m_engine = std::make_unique<ServiceEngine>(
        m_source, m_options.scenario, m_options.timings, [generator] { return (*generator)(); }, m_clock.Now());
    m_pipeThread = std::thread(&ServiceHost::PipeThread, this);
    TESSEL_TRACE("link", "service ready on pipe " << kServicePipeName << ", window " << m_serviceWindow);
    return StartResult::Started;
}

void ServiceHost::Run() {
    const platform::WindowHandle window = m_eventWindow;
    platform::MessageLoop& loop = m_loop;
    const bool woken = platform::OnTerminationRequest([&loop, window] { loop.PostMessage(window, kTerminationEvent); });
    const auto longestWait = woken ? kLongestWait : kTerminationPoll;
    while (!m_engine->ExitRequested() && !platform::TerminationRequested()) {
        const auto now = m_clock.Now();
        m_engine->Tick(now);
        // The loop waits for messages as well as for the due record: the wait is the host's, its
        // length the service clock's.
        const auto untilDue =
            m_clock.ToBase(std::chrono::duration_cast<std::chrono::milliseconds>(m_engine->NextDue(now) - now));
        m_loop.PumpFor(std::clamp(untilDue, std::chrono::milliseconds{1}, longestWait));
    }
    platform::OnTerminationRequest({});
    TESSEL_TRACE("link", "service ends");
    Stop();
}

void ServiceHost::Stop() {
    if (m_stopping.exchange(true)) return;
    m_poller.Wake();
    if (m_pipeThread.joinable()) m_pipeThread.join();
    // Connections the loop has not taken yet close with their queued events.
    m_loop.DestroyWindow(m_eventWindow);
    for (const auto& link : m_pipeLinks) link->Close();
    m_pipeLinks.clear();
    m_engine.reset();
    m_directory.reset();
    m_listener.reset();
    m_readyMutex.reset();
}

void ServiceHost::PipeThread() {
    std::vector<std::shared_ptr<PipeLink>> links;
    std::vector<platform::PipeWatch> watches;
    const auto post = [this](std::uint32_t what, const std::shared_ptr<PipeLink>& link) {
        auto event = std::make_unique<ConnectionEvent>();
        event->link = link;
        return m_loop.PostMessage(m_eventWindow, what, 0, 0, std::move(event));
    };
    while (!m_stopping.load()) {
        // The listener sits out a pause after the descriptors ran out; a client with requests the
        // loop has not handled yet is not read until it has.
        const auto paused = m_listener->PausedFor();
        watches.assign(1, platform::PipeWatch{paused.count() > 0 ? -1 : m_listener->NativeHandle()});
        for (const auto& link : links) {
            platform::PipeWatch watch{link->Connection().NativeHandle()};
            watch.write = link->Connection().HasQueued();
            if (link->pending.load() >= kMaxPendingRequests) {
                watch.read = false;
                if (!watch.write) watch.handle = -1;
            }
            watches.push_back(watch);
        }
        m_poller.Wait(watches, paused.count() > 0 ? std::optional(paused) : std::nullopt);
        if (m_stopping.load()) break;

        std::vector<std::shared_ptr<PipeLink>> ended;
        for (std::size_t i = 0; i < links.size(); ++i) {
            const auto& link = links[i];
            const platform::PipeWatch& watch = watches[i + 1];
            bool alive = true;
            if (watch.writable) alive = link->Connection().Flush() != PipeServerConnection::QueueResult::Closed;
            if (alive && watch.readable && watch.read) alive = ReadRequests(link);
            if (!alive) ended.push_back(link);
        }
        // A finished connection goes at once: its descriptor is free for the next client.
        for (const auto& link : ended) {
            std::erase(links, link);
            if (!post(kDisconnectedEvent, link)) link->Close();
        }
        if (watches[0].readable || paused.count() > 0) AcceptConnections(links);
    }
    for (const auto& link : links) link->Close();
}

void ServiceHost::AcceptConnections(std::vector<std::shared_ptr<PipeLink>>& links) {
    for (int round = 0; round < kAcceptsPerRound && m_listener->PausedFor().count() == 0; ++round) {
        auto connection = m_listener->Accept(std::chrono::milliseconds(0));
        if (!connection) return;  // none waiting, or a refused peer
        if (links.size() >= m_options.maxClients) {
            // A connection merely held open gives its place to the newcomer; when every one has
            // asked for something, the newcomer is refused.
            const auto idle = std::find_if(links.begin(), links.end(), [](const auto& link) { return !link->asked; });
            if (idle == links.end()) {
                if (!m_refusing) {
                    TESSEL_WARN("pipe", "serving " << links.size() << " clients; refusing newcomers");
                }
                m_refusing = true;
                ++m_refused;
                continue;  // the connection closes here
            }
            const std::shared_ptr<PipeLink> evicted = *idle;
            links.erase(idle);
            TESSEL_TRACE("pipe",
                         "client " << evicted->key << " never asked for anything; its place goes to a newcomer");
            evicted->Close();
            auto event = std::make_unique<ConnectionEvent>();
            event->link = evicted;
            m_loop.PostMessage(m_eventWindow, kDisconnectedEvent, 0, 0, std::move(event));
        } else if (m_refusing) {
            TESSEL_TRACE("pipe", "accepting again after refusing " << m_refused << " newcomers");
            m_refusing = false;
            m_refused = 0;
        }
        auto link = std::make_shared<PipeLink>(
            std::make_unique<PipeServerConnection>(std::move(connection), kMaxRequest, m_options.maxQueued), m_poller);
        auto event = std::make_unique<ConnectionEvent>();
        event->link = link;
        if (!m_loop.PostMessage(m_eventWindow, kConnectedEvent, 0, 0, std::move(event))) return;
        links.push_back(std::move(link));
    }
}

bool ServiceHost::ReadRequests(const std::shared_ptr<PipeLink>& link) {
    for (int read = 0; read < kReadsPerRound && link->pending.load() < kMaxPendingRequests; ++read) {
        std::span<const std::uint8_t> message;
        const platform::PipeResult result = link->Connection().Receive(message, std::chrono::milliseconds(0));
        if (result == platform::PipeResult::TimedOut) return true;  // nothing whole yet
        if (result != platform::PipeResult::Ok) return false;
        // Frames with a bad magic, checksum or length are dropped; the pipe goes on, unless that is
        // all the client sends.
        auto event = std::make_unique<ConnectionEvent>();
        event->payload.assign(message.begin(), message.end());
        event->request = DecodeServiceRequest(event->payload);
        if (!event->request) {
            TESSEL_TRACE("link",
                         "client " << link->key << ": malformed request of " << message.size() << " bytes dropped");
            if (++link->malformed >= kMaxMalformedRequests) {
                TESSEL_TRACE("link", "client " << link->key << " sends only garbage; dropped");
                link->Close();
                return false;
            }
            continue;
        }
        link->malformed = 0;
        link->asked = true;
        event->link = link;
        link->pending.fetch_add(1);
        if (!m_loop.PostMessage(m_eventWindow, kRequestEvent, 0, 0, std::move(event))) return false;
    }
    return true;
}

std::int64_t ServiceHost::HandleEvent(platform::WindowMessage& message) {
    auto* event = message.Parameter<ConnectionEvent>();
    if (event == nullptr) return 0;
    const std::shared_ptr<PipeLink>& link = event->link;
    const auto now = m_clock.Now();
    switch (message.message) {
        case kConnectedEvent:
            m_pipeLinks.push_back(link);
            link->key = m_engine->Connect(link, now);
            return 0;
        case kRequestEvent:
            m_engine->Request(link->key, *event->request, now);
            // The pipe thread stopped reading this client while too many of its requests waited.
            if (link->pending.fetch_sub(1) == kMaxPendingRequests) m_poller.Wake();
            return 0;
        case kDisconnectedEvent:
            m_engine->Disconnect(link->key, now);
            std::erase(m_pipeLinks, link);
            return 0;
        default:
            return 0;
    }
}

std::int64_t ServiceHost::HandleWindow(platform::WindowMessage& message) {
    const auto now = m_clock.Now();
    const auto program = static_cast<platform::WindowHandle>(message.wParam);
    const auto known = std::find_if(m_windowClients.begin(), m_windowClients.end(),
                                    [program](const auto& entry) { return entry.first == program; });
    if (message.message == kServiceRegisterMessage) {
        // A window that registers again starts over as a new client.
        if (known != m_windowClients.end()) {
            m_engine->Disconnect(known->second, now);
            m_windowClients.erase(known);
        }
        const auto key = m_engine->Connect(std::make_shared<WindowLink>(*m_directory, program, m_serviceWindow), now);
        m_windowClients.emplace_back(program, key);
        return 1;
    }
    if (message.message != platform::WM_COPYDATA) return 0;
    const auto* data = message.Parameter<platform::CopyData>();
    if (data == nullptr || known == m_windowClients.end()) return 0;
    // lpData: the client identifier, then the payload.
    ServiceRequest request;
    request.code = static_cast<std::int32_t>(data->dwData);
    const std::span<const std::uint8_t> bytes = data->payload;
    if (bytes.size() >= 8) {
        request.client = ServiceClientId{*ReadLe<std::uint32_t>(bytes, 0), *ReadLe<std::uint32_t>(bytes, 4)};
        request.payload = bytes.subspan(8);
    }
    m_engine->Request(known->second, request, now);
    return 1;
}

}  // namespace tessel::service
