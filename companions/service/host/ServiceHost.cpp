#include "host/ServiceHost.h"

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

}  // namespace

class ServiceHost::PipeLink final : public ClientLink {
public:
    explicit PipeLink(std::unique_ptr<PipeServerConnection> connection) : m_connection(std::move(connection)) {}
    bool Send(std::int32_t type, std::span<const std::uint8_t> payload) override {
        return m_connection->Send(EncodeServiceRecord(type, payload)) == platform::PipeResult::Ok;
    }
    void Close() override { m_connection->Shutdown(); }
    bool PipeMode() const override { return true; }
    PipeServerConnection& Connection() { return *m_connection; }

    ServiceEngine::ClientKey key = 0;  // loop thread only
    std::atomic<bool> done{false};     // the reader has ended

private:
    std::unique_ptr<PipeServerConnection> m_connection;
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
    std::vector<std::uint8_t> message;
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
    m_acceptThread = std::thread(&ServiceHost::AcceptLoop, this);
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
    if (m_listener) m_listener->Shutdown();
    if (m_acceptThread.joinable()) m_acceptThread.join();
    std::vector<Reader> readers;
    {
        std::lock_guard lock(m_readersMutex);
        readers.swap(m_readers);
    }
    for (Reader& reader : readers) {
        reader.link->Close();
        reader.thread.join();
    }
    // Connections the loop has not taken yet close with their queued events.
    m_loop.DestroyWindow(m_eventWindow);
    m_pipeLinks.clear();
    m_engine.reset();
    m_directory.reset();
    m_listener.reset();
    m_readyMutex.reset();
}

void ServiceHost::AcceptLoop() {
    while (!m_stopping.load()) {
        auto connection = PipeServerConnection::Accept(*m_listener);
        if (!connection) continue;  // a refused peer, or the shutdown
        auto link = std::make_shared<PipeLink>(std::move(connection));
        auto event = std::make_unique<ConnectionEvent>();
        event->link = link;
        if (!m_loop.PostMessage(m_eventWindow, kConnectedEvent, 0, 0, std::move(event))) return;
        std::lock_guard lock(m_readersMutex);
        if (m_stopping.load()) {
            link->Close();
            return;
        }
        // Readers of connections that ended are joined as new ones come.
        for (auto it = m_readers.begin(); it != m_readers.end();) {
            if (!it->link->done.load()) {
                ++it;
                continue;
            }
            it->thread.join();
            it = m_readers.erase(it);
        }
        m_readers.push_back({std::thread(&ServiceHost::ReadLoop, this, link), link});
    }
}

void ServiceHost::ReadLoop(std::shared_ptr<PipeLink> link) {
    for (;;) {
        std::span<const std::uint8_t> message;
        const platform::PipeResult result = link->Connection().Receive(message);
        if (result != platform::PipeResult::Ok) break;
        auto event = std::make_unique<ConnectionEvent>();
        event->link = link;
        event->message.assign(message.begin(), message.end());
        if (!m_loop.PostMessage(m_eventWindow, kRequestEvent, 0, 0, std::move(event))) break;
    }
    auto event = std::make_unique<ConnectionEvent>();
    event->link = link;
    m_loop.PostMessage(m_eventWindow, kDisconnectedEvent, 0, 0, std::move(event));
    link->done.store(true);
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
        case kRequestEvent: {
            // Frames with a bad magic, checksum or length are dropped; the pipe goes on.
            const auto request = DecodeServiceRequest(event->message);
            if (!request) {
                TESSEL_TRACE("link", "client " << link->key << ": malformed request of " << event->message.size()
                                               << " bytes dropped");
                return 0;
            }
            m_engine->Request(link->key, *request, now);
            return 0;
        }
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
