/*
 * Drives a segmented download: Start launches a first worker from offset 0, OnContentLength
 * records the size, seeds the missing ranges and starts one worker per planned segment, and OnData
 * writes each chunk at its offset and subtracts it from what is missing. Worker callbacks run on
 * worker threads under m_lock. FinishLocked decides the outcome once and posts a message, and
 * Finish, on the loop's thread, joins the workers and fires OnComplete. Stop cancels and joins
 * without that report.
 */
#include "net/THTTPThreadManager.h"

#include "base/Log.h"
#include "net/DownloadPlan.h"
#include "net/HttpHeaders.h"

namespace tessel {

THTTPThreadManager::THTTPThreadManager(platform::MessageLoop& loop, Clock& clock) : m_loop(loop), m_clock(clock) {
    // The window receives the progress and finish messages posted by workers, so its handler runs
    // on the loop's thread.
    m_window = m_loop.CreateWindow([this](platform::WindowMessage& message) { return HandleMessage(message); });
}

THTTPThreadManager::~THTTPThreadManager() {
    // Every worker is joined before the window goes away, so none can post to it afterwards.
    Stop();
    m_loop.DestroyWindow(m_window);
}

void THTTPThreadManager::SetStream(std::unique_ptr<DownloadStream> stream) {
    std::lock_guard lock(m_lock);
    m_stream = std::move(stream);
}

void THTTPThreadManager::Start() {
    std::lock_guard lock(m_lock);
    // Any of these makes Start a no-op with no OnComplete; m_started keeps a manager from running
    // twice.
    if (m_started || m_stopped || m_state == TDownloadState::Running || !m_stream || m_maxThreads <= 0 ||
        TrimBlanks(m_url).empty() || TrimBlanks(m_fileName).empty()) {
        return;
    }
    m_started = true;
    m_state = TDownloadState::Running;
    m_startTime = m_clock.Now();
    m_downloaded = 0;
    m_failCount = 0;
    if (m_statusFileName.empty()) m_statusFileName = m_fileName + ".State";
    TESSEL_TRACE("http", "download " << m_url << " with up to " << m_maxThreads << " segments");
    // An empty segment: startPos 0 and length 0 (unknown). Only this worker gets the attempt limit
    // and the connection check, and only it reports the content length.
    AddThreadLocked(THTTPSegment{}, true).Start();
}

THTTPThread& THTTPThreadManager::AddThreadLocked(THTTPSegment segment, bool first) {
    // Segments sit behind unique_ptr, so the reference handed to the worker stays valid when the
    // vector grows.
    m_segments.push_back(std::make_unique<THTTPSegment>(segment));
    auto thread = std::make_unique<THTTPThread>(*m_segments.back(), m_url, m_lock, m_clock, m_options);
    thread->SetMaxAttempts(first ? kFirstThreadAttempts : 0);
    thread->SetCheckConnection(first);
    thread->SetOnData(
        [this](const std::uint8_t* data, std::size_t size, std::uint64_t position) { OnData(data, size, position); });
    if (first) {
        thread->SetOnContentLength([this](std::uint64_t length) { OnContentLength(length); });
    } else {
        thread->SetOnRangeStarted([this](THTTPThread&) { OnRangeStarted(); });
    }
    thread->SetOnFail([this](THTTPThread&) { OnWorkerFailed(false); });
    thread->SetOnDone([this](THTTPThread& sender) { OnWorkerDone(sender); });
    // Counted under m_lock before the worker starts, so OnWorkerDone can tell when the last one
    // has ended.
    ++m_liveThreads;
    m_threads.push_back(std::move(thread));
    return *m_threads.back();
}

// Runs on a worker with the write lock held (the request series took it for this chunk).
void THTTPThreadManager::OnData(const std::uint8_t* data, std::size_t size, std::uint64_t position) {
    // Once an outcome is decided or Stop has released the stream, late chunks are dropped.
    if (m_outcome != Outcome::Pending || !m_stream) return;
    if (!m_stream->WriteAt(position, data, size)) {
        TESSEL_TRACE("http", "download " << m_url << ": writing " << size << " bytes at " << position << " failed");
        ++m_failCount;
        FinishLocked(Outcome::Failed);
        return;
    }
    // Only bytes that were still missing count, so overlapping deliveries count once: 100 bytes at
    // 900 when 950 to 1000 already arrived adds 50.
    const std::uint64_t covered = m_missing.Subtract(position, position + size);
    m_downloaded += covered;
    if (covered > 0) PostProgress();
    // Completion is judged only once the size is known; before that the missing set has not been
    // reset.
    if (m_totalSize > 0 && m_missing.Empty()) FinishLocked(Outcome::Completed);
}

void THTTPThreadManager::OnContentLength(std::uint64_t length) {
    std::lock_guard lock(m_lock);
    if (m_outcome != Outcome::Pending || m_stopped) return;
    // Only the first report sets the size; the missing set then covers 0 to length.
    if (m_totalSize == 0) {
        m_totalSize = length;
        m_missing.Reset(length);
    }
    // Every worker made so far counts as a running segment, the first included; with MaxThreads 1
    // nothing is split.
    const auto running = static_cast<int>(m_threads.size());
    if (running >= m_maxThreads) return;
    const DownloadPlan plan = PlanDownload(m_totalSize, m_maxThreads, running);
    if (plan.newSegments.empty()) return;
    // Kept so that OnRangeStarted can cut the first segment down to it.
    m_chunk = plan.chunk;
    for (const auto& segment : plan.newSegments) AddThreadLocked(segment, false).Start();
    TESSEL_TRACE("http", "download " << m_url << " of " << m_totalSize << " bytes split into " << m_segments.size()
                                     << " segments of " << m_chunk);
}

void THTTPThreadManager::OnRangeStarted() {
    std::lock_guard lock(m_lock);
    m_multiSegment = true;
    // The first segment now ends where the second begins.
    if (m_chunk == 0) return;
    // Only the segment at 0 is cut, and only when its length exceeds the chunk; a length of 0
    // (unknown) is left as it is.
    for (const auto& segment : m_segments) {
        if (segment->startPos == 0 && segment->length > m_chunk) segment->length = m_chunk;
    }
}

void THTTPThreadManager::OnWorkerFailed(bool refused) {
    // A single worker whose attempts ran out or whose host was unreachable fails the whole
    // download.
    std::lock_guard lock(m_lock);
    if (m_outcome != Outcome::Pending || m_stopped) return;
    TESSEL_TRACE("http", "download " << m_url << ": a worker " << (refused ? "was refused its range" : "failed"));
    ++m_failCount;
    FinishLocked(Outcome::Failed);
}

void THTTPThreadManager::OnWorkerDone(THTTPThread& thread) {
    std::lock_guard lock(m_lock);
    // Runs for every uncancelled worker whatever its outcome; a refused range is only logged here.
    --m_liveThreads;
    if (thread.Outcome() == THTTPOutcome::RangeRefused) {
        TESSEL_TRACE("http", "download " << m_url << ": the range from " << thread.Segment().startPos
                                         << " was refused; the segments before it cover it");
    }
    // The last worker ended and bytes are still missing: no one will bring them.
    if (m_liveThreads == 0 && m_outcome == Outcome::Pending && !m_stopped) {
        ++m_failCount;
        FinishLocked(Outcome::Failed);
    }
}

void THTTPThreadManager::FinishLocked(Outcome outcome) {
    // Only the first outcome counts; a later completion or failure is ignored.
    if (m_outcome != Outcome::Pending) return;
    m_outcome = outcome;
    // OnData tests the stream under this same lock, so no chunk is written after this point.
    m_stream.reset();
    // Cancel only signals: this runs on a worker with m_lock held, so the joining waits for
    // Finish.
    for (const auto& thread : m_threads) thread->Cancel();
    m_loop.PostMessage(m_window, kFinishMessage);
}

void THTTPThreadManager::PostProgress() {
    if (!m_onProgress) return;
    // Only the first report since the last delivered one posts; HandleMessage clears the flag
    // before calling OnProgress, so reports during the handler queue one more.
    if (!m_progressQueued.exchange(true)) m_loop.PostMessage(m_window, kProgressMessage);
}

std::int64_t THTTPThreadManager::HandleMessage(platform::WindowMessage& message) {
    if (message.message == kProgressMessage) {
        m_progressQueued = false;
        if (!Stopped() && m_onProgress) m_onProgress(*this);
    } else if (message.message == kFinishMessage) {
        Finish();
    }
    return 0;
}

void THTTPThreadManager::Finish() {
    std::vector<THTTPThread*> workers;
    Outcome outcome = Outcome::Pending;
    {
        std::lock_guard lock(m_lock);
        // Runs once per download; after Stop there is no report.
        if (m_finished || m_stopped) return;
        m_finished = true;
        m_state = TDownloadState::Idle;
        outcome = m_outcome;
        for (const auto& thread : m_threads) workers.push_back(thread.get());
    }
    // Every worker was cancelled when the outcome was decided, and none waits for this thread.
    for (auto* worker : workers) worker->Join();
    // Any write or worker failure leaves m_failCount above 0, so only a completion without
    // failures yields 200.
    m_resultCode = outcome == Outcome::Completed && m_failCount == 0 ? 200 : 0;
    m_message.clear();
    TESSEL_TRACE("http", "download " << m_url << " finished with " << m_resultCode);
    // The handler may free the manager: nothing of it is touched afterwards.
    const TOnDownloadComplete handler = m_onComplete;
    if (handler) handler(*this, m_resultCode, m_message);
}

void THTTPThreadManager::Stop() {
    std::vector<THTTPThread*> workers;
    {
        std::lock_guard lock(m_lock);
        if (m_stopped) return;
        m_stopped = true;
        m_state = TDownloadState::Idle;
        m_stream.reset();
        for (const auto& thread : m_threads) {
            thread->Cancel();
            workers.push_back(thread.get());
        }
    }
    for (auto* worker : workers) worker->Join();
}

TDownloadState THTTPThreadManager::State() const {
    std::lock_guard lock(m_lock);
    return m_state;
}

bool THTTPThreadManager::Completed() const {
    std::lock_guard lock(m_lock);
    return m_outcome == Outcome::Completed;
}

bool THTTPThreadManager::Stopped() const {
    std::lock_guard lock(m_lock);
    return m_stopped;
}

bool THTTPThreadManager::MultiSegment() const {
    std::lock_guard lock(m_lock);
    return m_multiSegment;
}

std::uint64_t THTTPThreadManager::Downloaded() const {
    std::lock_guard lock(m_lock);
    return m_downloaded;
}

std::uint64_t THTTPThreadManager::TotalSize64() const {
    std::lock_guard lock(m_lock);
    return m_totalSize;
}

double THTTPThreadManager::Percent() const {
    std::lock_guard lock(m_lock);
    return m_totalSize == 0 ? 0.0 : static_cast<double>(m_downloaded) * 100.0 / static_cast<double>(m_totalSize);
}

std::int64_t THTTPThreadManager::ElapsedSeconds() const {
    if (!m_started) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(m_clock.Now() - m_startTime).count();
}

double THTTPThreadManager::SpeedKBps() const {
    std::lock_guard lock(m_lock);
    const std::int64_t seconds = ElapsedSeconds();
    // Whole seconds: 0 during the first second avoids a division by zero; 2048000 bytes over 10 s
    // gives 200 KB/s.
    return seconds < 1 ? 0.0 : static_cast<double>(m_downloaded) / 1024.0 / static_cast<double>(seconds);
}

TDownloadElapsed THTTPThreadManager::Elapsed() const {
    std::lock_guard lock(m_lock);
    const std::int64_t seconds = std::max<std::int64_t>(0, ElapsedSeconds());
    // 3725 seconds give hours 1, minutes 2, seconds 5.
    return TDownloadElapsed{seconds / 3600, static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)};
}

std::vector<THTTPSegment> THTTPThreadManager::Segments() const {
    std::lock_guard lock(m_lock);
    std::vector<THTTPSegment> copy;
    for (const auto& segment : m_segments) copy.push_back(*segment);
    return copy;
}

int THTTPThreadManager::Requests() const {
    std::lock_guard lock(m_lock);
    int total = 0;
    for (const auto& thread : m_threads) total += thread->Requests();
    return total;
}

}  // namespace tessel
