#pragma once
// A segmented, multi-threaded file download: the first worker fetches the file from its start;
// once the reply names the file's size, the file is split (DownloadPlan.h) and one more worker per
// segment asks for its range. Bytes are written at their offsets into the client's stream as they
// arrive; the download is complete when no byte is missing (MissingRanges.h).
//
// Threads: workers write under the download's write lock and never wait for the loop's thread.
// OnProgress and OnComplete run on the thread of the message loop given to the constructor (the
// GUI thread in the program); progress reports are merged while one is still queued. OnComplete
// fires exactly once per Start: 200 when every byte arrived, 0 after a failure. A failure stops
// the other segments at once, and the stream is released (under the write lock) as soon as the
// download has finished, failed or been stopped, so nothing is written afterwards. Stop and the
// destructor cancel every worker and join it; Stop does not fire OnComplete.
//
// Failures: the first worker has 3 attempts (after its first byte, retries are unlimited) and
// checks the connection first; the others retry without limit. A server that ignores ranges is
// downloaded by the first worker alone; should a range be refused after the file was split, or a
// reply end without a size, the download fails instead of leaving a gap.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "net/DownloadStream.h"
#include "net/HttpRequestOptions.h"
#include "net/MissingRanges.h"
#include "net/THTTPSegment.h"
#include "net/THTTPThread.h"
#include "platform/MessageLoop.h"

namespace tessel {

class THTTPThreadManager;

using TOnDownloadComplete =
    std::function<void(THTTPThreadManager& sender, std::int32_t resultCode, const std::string& message)>;
using TOnDownloadProgress = std::function<void(THTTPThreadManager& sender)>;

enum class TDownloadState { Idle, Running };

/// Elapsed whole seconds as a time of day.
struct TDownloadElapsed {
    std::int64_t hours = 0;
    int minutes = 0;
    int seconds = 0;

    bool operator==(const TDownloadElapsed&) const = default;
};

class THTTPThreadManager {
public:
    static constexpr int kFirstThreadAttempts = 3;
    static constexpr std::uint32_t kProgressMessage = platform::WM_USER + 0x31;
    static constexpr std::uint32_t kFinishMessage = platform::WM_USER + 0x32;

    /// `loop` is the message loop of the thread that receives the events; it outlives the manager.
    explicit THTTPThreadManager(platform::MessageLoop& loop, Clock& clock = DefaultClock());
    ~THTTPThreadManager();
    THTTPThreadManager(const THTTPThreadManager&) = delete;
    THTTPThreadManager& operator=(const THTTPThreadManager&) = delete;

    // Set before Start.
    void SetURL(std::string url) { m_url = std::move(url); }
    const std::string& URL() const { return m_url; }
    void SetFileName(std::string fileName) { m_fileName = std::move(fileName); }
    const std::string& FileName() const { return m_fileName; }
    /// The companion status file; empty at Start: FileName + ".State". The engine writes nothing to it.
    void SetStatusFileName(std::string fileName) { m_statusFileName = std::move(fileName); }
    const std::string& StatusFileName() const { return m_statusFileName; }
    /// Kept for the client; the requests send a Referer of their own (DownloadReferer).
    void SetReferer(std::string referer) { m_referer = std::move(referer); }
    const std::string& Referer() const { return m_referer; }
    void SetMaxThreads(int threads) { m_maxThreads = threads; }
    int MaxThreads() const { return m_maxThreads; }
    /// The target; the manager owns it from now on and releases it when the download ends.
    void SetStream(std::unique_ptr<DownloadStream> stream);
    void SetOnComplete(TOnDownloadComplete handler) { m_onComplete = std::move(handler); }
    void SetOnProgress(TOnDownloadProgress handler) { m_onProgress = std::move(handler); }
    /// Proxy, redirects, certificate authorities, time-outs and retry pause of every request.
    void SetOptions(HttpRequestOptions options) { m_options = std::move(options); }
    const HttpRequestOptions& Options() const { return m_options; }

    /// Starts the download. Does nothing unless URL and FileName are non-blank, MaxThreads > 0,
    /// the manager is idle and a stream is set. Not for a manager that has already run.
    void Start();
    /// Cancels and joins every worker and releases the stream. No OnComplete.
    void Stop();

    TDownloadState State() const;
    /// 200 after success, 0 after failure (valid from OnComplete on).
    std::int32_t ResultCode() const { return m_resultCode; }
    /// The text given to OnComplete (always empty).
    const std::string& Message() const { return m_message; }
    std::int32_t FailCount() const { return m_failCount; }
    bool Completed() const;
    bool Stopped() const;
    /// A ranged reply has been seen: the file is coming in several segments.
    bool MultiSegment() const;

    // Progress figures for OnProgress.
    /// Distinct bytes written so far.
    std::uint64_t Downloaded() const;
    /// The file size from the first reply; 0 until known.
    std::uint64_t TotalSize64() const;
    /// Downloaded / TotalSize × 100; 0 while the size is unknown.
    double Percent() const;
    /// Downloaded KB per elapsed whole second; 0 during the first second.
    double SpeedKBps() const;
    TDownloadElapsed Elapsed() const;

    /// A copy of the segments, in the order they were made.
    std::vector<THTTPSegment> Segments() const;
    /// Requests made by every worker so far.
    int Requests() const;

private:
    enum class Outcome { Pending, Completed, Failed };

    std::int64_t HandleMessage(platform::WindowMessage& message);
    THTTPThread& AddThreadLocked(THTTPSegment segment, bool first);
    void OnData(const std::uint8_t* data, std::size_t size, std::uint64_t position);
    void OnContentLength(std::uint64_t length);
    void OnRangeStarted();
    void OnWorkerFailed(bool refused);
    void OnWorkerDone(THTTPThread& thread);
    // Decides the outcome once, releases the stream, stops the workers and asks the loop's thread
    // to finish. Called with m_lock held.
    void FinishLocked(Outcome outcome);
    void Finish();
    void PostProgress();
    std::int64_t ElapsedSeconds() const;

    platform::MessageLoop& m_loop;
    Clock& m_clock;
    platform::WindowHandle m_window = 0;

    // Set before Start, read afterwards.
    std::string m_url;
    std::string m_fileName;
    std::string m_statusFileName;
    std::string m_referer;
    int m_maxThreads = 1;
    HttpRequestOptions m_options;
    TOnDownloadComplete m_onComplete;
    TOnDownloadProgress m_onProgress;

    // The write lock: guards everything below, and every segment's fields.
    mutable std::mutex m_lock;
    std::unique_ptr<DownloadStream> m_stream;
    std::vector<std::unique_ptr<THTTPSegment>> m_segments;
    std::vector<std::unique_ptr<THTTPThread>> m_threads;
    MissingRanges m_missing;
    std::uint64_t m_totalSize = 0;
    std::uint64_t m_downloaded = 0;
    std::uint64_t m_chunk = 0;
    int m_liveThreads = 0;
    bool m_multiSegment = false;
    bool m_stopped = false;
    bool m_started = false;
    Outcome m_outcome = Outcome::Pending;
    TDownloadState m_state = TDownloadState::Idle;
    Clock::TimePoint m_startTime{};

    // The loop's thread only.
    bool m_finished = false;
    std::int32_t m_resultCode = 0;
    std::string m_message;

    std::atomic<std::int32_t> m_failCount{0};
    std::atomic<bool> m_progressQueued{false};
};

}  // namespace tessel
