/*
 * Runs the service link: a work thread locates and starts the service executable, waits until it
 * is ready, then steps a state machine once per round, driven by atomic flags that records set on
 * the creating thread. Records arrive as pipe messages or as WM_COPYDATA from the service window,
 * and both reach OnServiceRecord, which updates the registration, busy and detection flags and
 * posts each record except challenges to the owner window. Requests go by pipe or by window
 * message depending on the pipe-mode flag, and the work thread's pipe requests are posted to the
 * hidden window instead of written. Registration falls back from the pipe to the window channel
 * after registrationRounds rounds, and a lost pipe returns to pipe mode and Registering.
 */
#include "service/TCoreControlThread.h"

#include <system_error>

#include "base/ByteOrder.h"
#include "base/Log.h"
#include "platform/NamedMutex.h"
#include "service/EPipeException.h"
#include "service/HardwareRecords.h"

namespace tessel {
namespace {

// Window-channel requests that take longer are dropped.
constexpr std::chrono::milliseconds kWindowSendTimeout{2000};

const char* StateName(TCoreControlThread::State state) {
    switch (state) {
        case TCoreControlThread::State::Idle:
            return "idle";
        case TCoreControlThread::State::Registering:
            return "registering";
        case TCoreControlThread::State::Detecting:
            return "detecting";
        case TCoreControlThread::State::WaitingForService:
            return "waiting for the service";
    }
    return "?";
}

}  // namespace

// m_context is declared first, so it is initialised before m_pipe takes its loop. A null clock
// falls back to the default clock before anything can sleep.
TCoreControlThread::TCoreControlThread(Context context) : m_context(std::move(context)), m_pipe(*m_context.loop) {
    if (m_context.clock == nullptr) m_context.clock = &DefaultClock();
    m_hiddenWindow = m_context.directory->CreateWindow(
        "TCoreControlThread", "", [this](platform::WindowMessage& message) { return HandleWindowMessage(message); });
    m_pipe.SetPipeName(kServicePipeName);
    m_pipe.SetMaxMessage(kMaxServiceRecordMessage);
    // Both pipe callbacks run on the creating thread, where records and disconnects update the
    // flags the work loop reads.
    m_pipe.SetOnPipeMessage([this](TPipeClient&, TPipeHandle, TFastMemStream& stream) { OnServiceMessage(stream); });
    m_pipe.SetOnPipeDisconnect([this](TPipeClient&, TPipeHandle) { OnPipeDisconnect(); });
}

TCoreControlThread::~TCoreControlThread() {
    // Setting this first drops any report the ending loop still posts. The join comes before
    // Disconnect and DestroyWindow, so the loop has ended before the pipe and the hidden window go
    // away.
    m_destroying = true;
    Terminate();
    WaitFor();
    m_pipe.Disconnect();
    m_context.directory->DestroyWindow(m_hiddenWindow);
}

void TCoreControlThread::Resume() {
    // A running thread is kept. Otherwise a fresh stop source is needed, because a requested stop
    // stays requested and would end the resumed loop's first sleep at once.
    if (m_thread.joinable()) return;
    m_terminated = false;
    m_stop = std::stop_source();
    m_thread = std::thread(&TCoreControlThread::Execute, this);
}

void TCoreControlThread::Terminate() {
    {
        // Setting the flag under m_sleepMutex means SleepWhileIdle, which checks it under the same
        // lock, either sees it or is already waiting for the notify.
        std::lock_guard lock(m_sleepMutex);
        m_terminated = true;
    }
    m_stop.request_stop();
    m_wake.notify_all();
}

void TCoreControlThread::WaitFor() {
    // Joining from the work thread itself would deadlock, so there the call returns without
    // waiting.
    if (m_thread.joinable() && !OnControllerThread()) m_thread.join();
}

bool TCoreControlThread::Sleep(std::chrono::milliseconds duration) {
    if (m_terminated.load()) return false;
    // False when already terminated, when the clock's wait reports false, or when termination
    // arrived during the wait.
    return m_context.clock->WaitFor(duration, m_stop.get_token()) && !m_terminated.load();
}

bool TCoreControlThread::SleepWhileIdle() {
    std::unique_lock lock(m_sleepMutex);
    // Waits with no time limit until the state leaves Idle or Terminate runs; the predicate also
    // covers spurious wake-ups.
    m_wake.wait(lock, [this] { return m_terminated.load() || m_state.load() != State::Idle; });
    return !m_terminated.load();
}

void TCoreControlThread::SetState(State state) {
    // Setting the current state again is a no-op with no trace and no wake.
    if (m_state.exchange(state) == state) return;
    TESSEL_TRACE("link", "controller state: " << StateName(state));
    // An idle work loop checks the state under this lock before it waits: taking it once here
    // means the loop either sees the new state or is already waiting for this wake.
    { std::lock_guard lock(m_sleepMutex); }
    m_wake.notify_all();
}

bool TCoreControlThread::IsServiceReady() {
    // As a side effect, every check refreshes the remembered service window that Register and
    // SendRequestData use; readiness itself rests only on the named mutex.
    m_serviceWindow = m_context.directory->FindWindow(kServiceWindowClass, std::nullopt);
    return platform::NamedMutex::Exists(kServiceReadyMutex);
}

bool TCoreControlThread::StartService() {
    if (IsServiceReady()) return true;
    if (m_servicePath.empty() || !std::filesystem::exists(m_servicePath)) return false;
    TESSEL_TRACE("link", "starting " << m_servicePath.string());
    // The start's own result is ignored; readiness is judged by checking again.
    if (m_context.startService) (void)m_context.startService(m_servicePath);
    return IsServiceReady();
}

// The program folder wins over the setup path. An unset callback, an empty or missing setup path,
// or a missing file gives nothing.
std::optional<std::filesystem::path> TCoreControlThread::LocateService() const {
    const auto local = m_context.programFolder / kServiceExecutableName;
    if (std::filesystem::exists(local)) return local;
    if (!m_context.setupPath) return std::nullopt;
    const auto setup = m_context.setupPath();
    if (!setup || setup->empty()) return std::nullopt;
    const auto installed = std::filesystem::path(*setup) / kServiceExecutableName;
    if (std::filesystem::exists(installed)) return installed;
    return std::nullopt;
}

void TCoreControlThread::Execute() {
    // Everything is reset, so a thread resumed after an earlier run starts clean.
    m_registered = false;
    m_detectionFinished = false;
    m_serviceBusy = false;
    m_state = State::Idle;
    m_serviceWindow = 0;
    m_registrationWaitCount = 0;
    m_detectionWaitCount = 0;
    {
        std::lock_guard lock(m_clientIdMutex);
        m_clientId = {};
    }

    const auto path = LocateService();
    if (!path) {
        TESSEL_TRACE("link", "no " << kServiceExecutableName << " found");
        PostFailure(EnvelopeStatus::ServiceNotStarted);
        return;
    }
    m_servicePath = *path;
    bool ready = StartService();
    // With the defaults, 120 checks 500 ms apart give the service about a minute. A terminate
    // during a pause returns with no failure post and no leave request.
    for (int check = 0; !ready && check < m_context.timing.readyChecks; ++check) {
        if (!Sleep(m_context.timing.readyPause)) return;
        ready = IsServiceReady();
    }
    if (!ready) {
        TESSEL_TRACE("link", "the service did not become ready");
        PostFailure(EnvelopeStatus::ServiceNotStarted);
        return;
    }

    SetState(State::Registering);
    Register();
    // Rounds are counted while the link has something to wait for; an idle link sleeps until a
    // rescan or a lost pipe gives it work again, or it ends.
    for (;;) {
        if (m_state.load() == State::Idle && !SleepWhileIdle()) break;
        if (!Sleep(m_context.timing.round) || !RoundSucceeded()) break;
    }
    // The leave request (code 2) follows both termination and a failed round.
    SendRequest(static_cast<std::int32_t>(ServiceRequestCode::Leave));
}

bool TCoreControlThread::RoundSucceeded() {
    switch (m_state.load()) {
        case State::Registering:
            if (m_registered) {
                m_registrationWaitCount = 0;
                if (!m_startDetectionAfterRegistration) {
                    SetState(State::Idle);
                } else if (m_serviceBusy) {
                    SetState(State::WaitingForService);
                } else {
                    StartDetection();
                }
            } else if (m_registrationWaitCount >= m_context.timing.registrationRounds) {
                if (m_pipeMode) {
                    TESSEL_TRACE("link", "no registration on the pipe; trying the window channel");
                    m_pipeMode = false;
                    m_registrationWaitCount = 0;
                    Register();
                } else {
                    TESSEL_TRACE("link", "no registration through the window channel either");
                    PostFailure(EnvelopeStatus::ServiceNotReached);
                    return false;
                }
            } else {
                // A disconnected pipe is asked to connect again each round, through the hidden
                // window.
                if (m_pipeMode && !m_pipe.Connected()) Register();
                ++m_registrationWaitCount;
            }
            return true;
        case State::Detecting:
            if (m_detectionFinished) {
                m_registrationWaitCount = 0;
                SetState(State::Idle);
            } else if (m_serviceBusy) {
                // The service works on it: no time-out meanwhile.
            } else if (m_detectionWaitCount >= m_context.timing.detectionRounds) {
                TESSEL_TRACE("link", "the detection did not finish");
                PostFailure(EnvelopeStatus::DetectionTimedOut);
                return false;
            } else {
                ++m_detectionWaitCount;
            }
            return true;
        case State::WaitingForService:
            // The detection starts as soon as a record has cleared the busy flag.
            if (!m_serviceBusy) StartDetection();
            return true;
        case State::Idle:
            return true;
    }
    return true;
}

void TCoreControlThread::StartDetection() {
    // Every detection has its own time-out.
    m_detectionWaitCount = 0;
    m_detectionFinished = false;
    SetState(State::Detecting);
    SendRequest(static_cast<std::int32_t>(ServiceRequestCode::StartDetection));
}

void TCoreControlThread::Register() {
    if (m_pipeMode) {
        // In pipe mode, registering means connecting, which happens on the creating thread; the
        // service then sends its registration record over the pipe.
        m_context.loop->PostMessage(m_hiddenWindow, kControllerConnectMessage);
        return;
    }
    // The service window is looked up again when the remembered handle is unset or no longer a
    // window.
    if (m_serviceWindow == 0 || !m_context.directory->IsWindow(m_serviceWindow)) {
        m_serviceWindow = m_context.directory->FindWindow(kServiceWindowClass, std::nullopt);
    }
    TESSEL_TRACE("link", "asking window " << m_serviceWindow << " for a registration");
    if (m_serviceWindow != 0)
        m_context.directory->PostMessage(m_serviceWindow, kServiceRegisterMessage, m_hiddenWindow, 0);
}

void TCoreControlThread::SendRequest(std::int32_t code) {
    SendRequestData(code, {});
}

void TCoreControlThread::SendRequestData(std::int32_t code, std::span<const std::uint8_t> data) {
    TESSEL_TRACE("link",
                 "request " << code << " (" << data.size() << " bytes) by " << (m_pipeMode ? "pipe" : "window"));
    if (m_pipeMode) {
        if (!m_pipe.Connected()) return;
        if (OnControllerThread()) {
            // The work loop never writes itself; only the code travels to the creating thread.
            m_context.loop->PostMessage(m_hiddenWindow, kControllerWriteMessage, static_cast<std::uint32_t>(code));
            return;
        }
        WritePipeRequest(code, data);
        return;
    }
    // The handle is read once, so the check and the send use the same window even if another
    // thread updates it meanwhile.
    const platform::WindowHandle service = m_serviceWindow;
    if (service == 0 || !m_context.directory->IsWindow(service)) return;
    // The window-channel payload is the two client-id halves as little-endian 32-bit values, then
    // the data. Taking both halves under the lock keeps them from one registration.
    std::vector<std::uint8_t> bytes(8);
    {
        std::lock_guard lock(m_clientIdMutex);
        LeU32 part;
        part = m_clientId.first;
        std::copy(part.bytes.begin(), part.bytes.end(), bytes.begin());
        part = m_clientId.second;
        std::copy(part.bytes.begin(), part.bytes.end(), bytes.begin() + 4);
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    const auto outcome = m_context.directory->SendCopyData(service, m_hiddenWindow, static_cast<std::uint32_t>(code),
                                                           bytes, kWindowSendTimeout, true);
    if (!outcome.Ok()) TESSEL_TRACE("link", "request " << code << " to the service window was dropped");
}

void TCoreControlThread::WritePipeRequest(std::int32_t code, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> message;
    {
        std::lock_guard lock(m_clientIdMutex);
        // Before registration only the bare code is encoded (length 4), and any payload is left
        // out.
        message = m_registered ? EncodeServiceRequest(m_clientId, code, payload) : EncodeBareRequest(code);
    }
    TFastMemStream stream;
    stream.Write(message);
    if (!m_pipe.WriteStream(stream)) return;
    // The request is on its way once the queue has drained; a pipe that stops taking data does
    // not hold the caller for ever.
    const auto deadline = m_context.clock->Now() + m_context.timing.requestWait;
    // The queue is polled in 10 ms steps, so the caller waits about requestWait (5 s by default)
    // plus one step at most; a dropped pipe ends the wait at once.
    while (m_pipe.Connected() && !m_pipe.WriteQueue().WaitForEmpty(std::chrono::milliseconds(10))) {
        if (m_context.clock->Now() >= deadline) {
            TESSEL_TRACE("link", "request " << code << " still queued after the wait");
            return;
        }
    }
}

void TCoreControlThread::RequestRescan() {
    // The state is set and the service marked busy before the request goes out. The next rounds
    // therefore wait in WaitingForService until a ServiceNotBusy record starts a fresh detection.
    SetState(State::WaitingForService);
    m_serviceBusy = true;
    SendRequest(static_cast<std::int32_t>(ServiceRequestCode::NewDetection));
}

void TCoreControlThread::RequestServiceExit() {
    SendRequest(static_cast<std::int32_t>(ServiceRequestCode::Exit));
}

void TCoreControlThread::RequestDiskHealth(std::int32_t diskIndex) {
    // The disk index travels as four little-endian bytes after the code.
    LeI32 index;
    index = diskIndex;
    SendRequestData(static_cast<std::int32_t>(ServiceRequestCode::DiskHealth), index.bytes);
}

void TCoreControlThread::PostReport(std::unique_ptr<THardwareEnvelope> envelope) {
    // Nothing is posted once destruction has started.
    if (m_destroying) return;
    if (!m_context.loop->PostMessage(m_ownerWindow, kHardwareRecordMessage, 0, 0, std::move(envelope))) {
        TESSEL_TRACE("link", "report lost: no owner window");
    }
}

void TCoreControlThread::PostFailure(EnvelopeStatus status) {
    TESSEL_TRACE("link", "failure report, status " << static_cast<int>(status));
    PostReport(std::make_unique<THardwareEnvelope>(0, status));
}

void TCoreControlThread::OnServiceMessage(TFastMemStream& stream) {
    // Messages with a bad magic or checksum, or too short to carry a type, are dropped.
    const auto record = DecodeServiceRecord(stream.Bytes());
    if (!record) {
        TESSEL_TRACE("link", "malformed message of " << stream.Size() << " bytes dropped");
        return;
    }
    OnServiceRecord(record->type, record->payload);
}

void TCoreControlThread::OnServiceRecord(std::int32_t type, std::span<const std::uint8_t> payload) {
    TESSEL_TRACE("link", "record type " << type << ", " << payload.size() << " bytes");
    // The payload is copied into the envelope, because the span only views the decoded message,
    // which the handler does not keep.
    auto envelope = std::make_unique<THardwareEnvelope>(type, EnvelopeStatus::Record,
                                                        std::vector<std::uint8_t>(payload.begin(), payload.end()));
    switch (type) {
        case static_cast<std::int32_t>(RecordType::Registration): {
            const auto registration = DecodeRegistration(payload);
            if (registration) {
                {
                    std::lock_guard lock(m_clientIdMutex);
                    m_clientId = {registration->clientIdPart1, registration->clientIdPart2};
                }
                // Busy only when the registration carries a ready flag and it is 0; a missing flag
                // counts as not busy.
                m_serviceBusy = registration->readyFlag.has_value() && *registration->readyFlag == 0;
                m_registered = true;
                TESSEL_TRACE("link", "registered" << (m_serviceBusy ? "; the service is busy" : ""));
            }
            break;
        }
        case kChallengeRecordType:
            // A challenge is answered only over the pipe. Unlike the other types, it returns
            // before the post, so the owner never sees it.
            if (m_pipeMode) {
                if (const auto answer = DecodeChallenge(payload)) {
                    TESSEL_TRACE("link", "answering the challenge");
                    // This runs on the creating thread, so the answer is written directly rather
                    // than posted.
                    SendRequest(*answer);
                }
            }
            return;
        case static_cast<std::int32_t>(RecordType::DriverWarning):
            envelope->status = EnvelopeStatus::DriverNotLoaded;
            break;
        case static_cast<std::int32_t>(RecordType::ServiceBusy):
            m_serviceBusy = true;
            break;
        case static_cast<std::int32_t>(RecordType::ServiceNotBusy):
            m_serviceBusy = false;
            break;
        case static_cast<std::int32_t>(RecordType::DetectionFinished):
            m_detectionFinished = true;
            break;
        default:
            break;
    }
    PostReport(std::move(envelope));
}

void TCoreControlThread::OnPipeDisconnect() {
    TESSEL_TRACE("link", "pipe disconnected; registering again");
    // SetState wakes an idle loop. Forcing pipe mode and restarting the count means the next
    // rounds retry the pipe connect, even after a fallback to the window channel.
    SetState(State::Registering);
    m_registered = false;
    m_serviceBusy = false;
    m_pipeMode = true;
    m_registrationWaitCount = 0;
}

std::int64_t TCoreControlThread::HandleWindowMessage(platform::WindowMessage& message) {
    switch (message.message) {
        case kControllerWriteMessage:
            // A write the work loop posted is dropped if the channel has switched to window mode
            // meanwhile.
            if (m_pipeMode) WritePipeRequest(static_cast<std::int32_t>(message.wParam), {});
            return 0;
        case kControllerConnectMessage:
            if (!m_pipeMode) return 0;
            try {
                if (m_pipe.Connect(0)) TESSEL_TRACE("link", "pipe connected");
            } catch (const EPipeException&) {
                // A refused connection is only traced; the Registering rounds ask for another
                // connect.
                TESSEL_TRACE("link", "pipe connection refused");
            }
            return 0;
        case platform::WM_COPYDATA: {
            // Only the service's window speaks on the window channel, and only in window mode.
            const auto* data = message.Parameter<platform::CopyData>();
            if (m_pipeMode || data == nullptr) return 0;
            const auto sender = static_cast<platform::WindowHandle>(message.wParam);
            if (sender != m_serviceWindow) {
                TESSEL_TRACE("link", "copy data from window " << sender << " refused");
                return 0;
            }
            OnServiceRecord(static_cast<std::int32_t>(data->dwData), data->payload);
            // Returning 1 tells the sender the data was taken; refused data gives 0.
            return 1;
        }
        default:
            return 0;
    }
}

}  // namespace tessel
