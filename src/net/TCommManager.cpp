/*
 * Runs the program's download, post and upload tasks and delivers their results on the message
 * loop's thread. Each task lives in an Entry that owns what runs it: a THTTPThreadManager for
 * downloads, or an HttpTransfer on a jthread for posts and uploads. Completion and progress are
 * routed back by task id through Find, never by pointer, so a task removed meanwhile is skipped.
 * Post results and immediate reports travel as Report messages to a window created in the
 * constructor and reach onDone through HandleMessage. The Context's loop must be set before
 * construction.
 */
#include "net/TCommManager.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "base/Log.h"
#include "net/DownloadStream.h"
#include "net/HttpTransfer.h"
#include "net/HttpUrl.h"
#include "net/THTTP.h"
#include "net/THTTPThreadManager.h"
#include "platform/LocalTime.h"

namespace tessel {
namespace {

// The message id this manager's own window treats as a report.
constexpr std::uint32_t kReportMessage = platform::WM_USER + 0x40;

// Carries one task's result from a worker thread or ReportLater to HandleMessage; text is the
// answer of a successful post, empty otherwise.
struct Report final : platform::MessageParameter {
    Report(TCommTaskId taskId, bool ok, std::int32_t statusCode, std::string answer)
        : id(taskId), success(ok), code(statusCode), text(std::move(answer)) {}
    TCommTaskId id;
    bool success;
    std::int32_t code;
    std::string text;
};

// Equal only for strings of the same length whose bytes match when ASCII letter case is ignored.
bool SameUrl(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Only downloads merge; two posts to the same URL stay separate tasks.
bool Equal(const TTaskParams& a, const TTaskParams& b) {
    return a.kind == TTaskParams::Download && b.kind == TTaskParams::Download && SameUrl(a.URL, b.URL);
}

// Fifteen digits: month, day, two-digit year, hour, minute and second with two each, then
// milliseconds with three.
std::string LocalStamp() {
    const auto now = platform::LocalNow();
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() %
        1000;
    char text[32];
    (void)std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d%03d", now.month, now.day, now.year % 100, now.hour,
                        now.minute, now.second, static_cast<int>(millis));
    return text;
}

// An empty path, or a check that fails, counts as absent.
bool Exists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

}  // namespace

// One listed task with what runs it.
struct TCommManager::Entry {
    TCommTaskId id = 0;
    std::shared_ptr<TTaskParams> task;
    std::unique_ptr<THTTPThreadManager> download;
    std::string downloadFile;  // the ".jc" file of the running download
    std::string statusFile;
    // Kinds 2 and 3: one request on a worker of its own, cancelled and joined on removal.
    std::unique_ptr<HttpTransfer> transfer;
    std::jthread worker;

    // Order matters: cancelling first lets Perform return, and joining before the members go keeps
    // the worker from touching its transfer after it is freed.
    ~Entry() {
        if (transfer) transfer->Cancel();
        if (worker.joinable()) worker.join();
        download.reset();
    }
};

// A missing clock or stamp source falls back to the defaults; the window routes every message to
// HandleMessage for the manager's lifetime.
TCommManager::TCommManager(Context context) : m_context(std::move(context)) {
    if (m_context.clock == nullptr) m_context.clock = &DefaultClock();
    if (!m_context.boundaryStamp) m_context.boundaryStamp = LocalStamp;
    m_window =
        m_context.loop->CreateWindow([this](platform::WindowMessage& message) { return HandleMessage(message); });
}

TCommManager::~TCommManager() {
    m_context.loop->DestroyWindow(m_window);
    // Stop and join every worker before the list goes; exceptions of one task do not stop the rest.
    for (auto& entry : m_entries) {
        try {
            // Resetting in place runs each Entry destructor, which cancels and joins that entry's
            // worker.
            entry.reset();
        } catch (...) {}
    }
}

TCommTaskId TCommManager::AddTask(std::shared_ptr<TTaskParams> task) {
    // Returns 0 for a null task; ids start at 1, so 0 never names a listed task.
    if (!task) return 0;
    for (auto& entry : m_entries) {
        // Re-adding the very same task starts it again only when idle; posts and uploads never set
        // running, so adding one again sends it again.
        if (entry->task == task) {
            if (!task->running) Start(*entry);
            return entry->id;
        }
        if (!Equal(*entry->task, *task)) continue;
        entry->task->onDone = task->onDone;
        entry->task->onProgress = task->onProgress;
        // A running download keeps going under its new callbacks.
        if (!entry->task->running) Start(*entry);
        return entry->id;
    }
    auto entry = std::make_unique<Entry>();
    entry->id = m_nextId++;
    entry->task = std::move(task);
    m_entries.push_back(std::move(entry));
    Start(*m_entries.back());
    return m_entries.back()->id;
}

void TCommManager::RemoveTask(TCommTaskId id) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const auto& e) { return e->id == id; });
    if (it == m_entries.end()) return;
    // Moved out of the list first, so Find no longer sees the task while its destructor cancels
    // and joins the work.
    std::unique_ptr<Entry> entry = std::move(*it);
    m_entries.erase(it);
    // A caller may still hold the task object after the entry goes, so it is marked idle.
    entry->task->running = false;
    try {
        entry.reset();
    } catch (...) {}
}

std::shared_ptr<TTaskParams> TCommManager::Task(TCommTaskId id) const {
    const Entry* entry = Find(id);
    // A shared pointer, so the caller's copy stays valid after RemoveTask.
    return entry != nullptr ? entry->task : nullptr;
}

TCommManager::Entry* TCommManager::Find(TCommTaskId id) const {
    for (const auto& entry : m_entries) {
        if (entry->id == id) return entry.get();
    }
    return nullptr;
}

std::string TCommManager::MultipartBoundary(const std::string& stamp) {
    return "--------" + stamp;
}

std::string TCommManager::MultipartBody(const std::string& boundary, const std::string& fileName,
                                        const std::string& fileBytes) {
    // Boundary lines carry an extra "--" prefix and the closing line a "--" suffix as well; the
    // part's type is image/pjpeg whatever the file holds.
    std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
                       "\"\r\nContent-Type: image/pjpeg\r\n\r\n";
    body += fileBytes;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

void TCommManager::Start(Entry& entry) {
    TTaskParams& task = *entry.task;
    switch (task.kind) {
        case TTaskParams::Post:
            StartPost(entry, "application/x-www-form-urlencoded", task.body);
            return;
        case TTaskParams::Upload: {
            // A missing file uploads nothing and reports nothing.
            std::ifstream file(task.body, std::ios::binary);
            if (!file) return;
            // The whole file is read into memory and sent as one part named "file" under its own
            // file name.
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const std::string boundary = MultipartBoundary(m_context.boundaryStamp());
            StartPost(entry, "multipart/form-data; boundary=" + boundary,
                      MultipartBody(boundary, std::filesystem::path(task.body).filename().string(), bytes));
            return;
        }
        case TTaskParams::Download:
            // Modes 0 and 3 download; mode 1 copies the local file at URL to destination, ignoring
            // errors; any other mode only reports.
            if (task.mode == 0 || task.mode == 3) {
                StartDownload(entry);
                return;
            }
            if (task.mode == 1) {
                std::error_code ignored;
                std::filesystem::copy_file(task.URL, task.destination,
                                           std::filesystem::copy_options::overwrite_existing, ignored);
            }
            // Success is judged by whether destination exists afterwards: code 200 if so, 0 if
            // not. The report is posted, so onDone never runs inside AddTask.
            if (task.onDone) {
                const bool exists = Exists(task.destination);
                ReportLater(entry.id, exists, exists ? 200 : 0, {});
            }
            return;
        default:
            return;
    }
}

void TCommManager::StartDownload(Entry& entry) {
    TTaskParams& task = *entry.task;
    // An existing destination without force is reported as done with 200; without onDone it is
    // downloaded again.
    if (!task.force && Exists(task.destination) && task.onDone) {
        ReportLater(entry.id, true, 200, {});
        return;
    }
    entry.download.reset();
    // Example: destination "d/map.bin" writes to "d/map.bin.jc" with the status file
    // "map.bin.Status" in the status folder. A leftover ".jc" file is deleted first, so each start
    // writes a fresh file.
    entry.downloadFile = task.destination + ".jc";
    std::error_code ignored;
    std::filesystem::remove(entry.downloadFile, ignored);
    auto stream = FileDownloadStream::Create(entry.downloadFile);
    // When the file cannot be created the task stays idle and no report is sent.
    if (!stream) {
        TESSEL_TRACE("http", "task " << entry.id << ": cannot create " << entry.downloadFile);
        return;
    }
    entry.statusFile =
        (m_context.statusFolder / (std::filesystem::path(task.destination).filename().string() + ".Status")).string();
    auto download = std::make_unique<THTTPThreadManager>(*m_context.loop, *m_context.clock);
    download->SetURL(task.URL);
    download->SetFileName(entry.downloadFile);
    download->SetStatusFileName(entry.statusFile);
    download->SetReferer(DownloadReferer(task.URL));
    download->SetMaxThreads(task.threadCount > 0 ? task.threadCount : m_context.defaultThreadCount);
    download->SetOptions(m_context.options);
    download->SetStream(std::move(stream));
    // The callbacks capture the id, not the entry, so a late call for a removed task finds
    // nothing.
    const TCommTaskId id = entry.id;
    download->SetOnComplete(
        [this, id](THTTPThreadManager&, std::int32_t code, const std::string&) { OnDownloadComplete(id, code); });
    download->SetOnProgress([this, id](THTTPThreadManager&) { OnDownloadProgress(id); });
    // OnDownloadComplete clears this flag, and AddTask reads it to decide between swapping
    // callbacks and restarting.
    task.running = true;
    entry.download = std::move(download);
    entry.download->Start();
}

void TCommManager::OnDownloadComplete(TCommTaskId id, std::int32_t code) {
    Entry* entry = Find(id);
    if (entry == nullptr) return;
    // The callbacks may remove the task: it is kept alive, and the entry not touched, from here on.
    const std::shared_ptr<TTaskParams> keep = entry->task;
    TTaskParams& task = *keep;
    task.running = false;
    // With force and onCancel the end goes to onCancel alone: no rename and no onDone, whatever
    // the code.
    if (task.force && task.onCancel) {
        const auto onCancel = task.onCancel;
        onCancel(task.renameSuffix);
        return;
    }
    if (code == 200) {
        std::error_code ignored;
        std::filesystem::remove(entry->statusFile, ignored);
        // Example: "a.bin.jc" becomes "a.bin"; with renameSuffix other than -1 it is renamed once
        // more to "a.bi". Rename errors are ignored.
        std::string name = entry->downloadFile;
        if (name.find(".jc") != std::string::npos) {
            const std::string finished = name.substr(0, name.size() - 3);
            std::filesystem::rename(name, finished, ignored);
            name = finished;
        }
        if (task.renameSuffix != -1 && !name.empty()) {
            std::filesystem::rename(name, name.substr(0, name.size() - 1), ignored);
        }
    }
    // A copy of the callback, so replacing or removing the task inside it is harmless; success
    // means code 200.
    if (const auto onDone = task.onDone) onDone(code == 200, code, task.URL);
}

void TCommManager::OnDownloadProgress(TCommTaskId id) {
    Entry* entry = Find(id);
    if (entry == nullptr || !entry->download) return;
    const std::shared_ptr<TTaskParams> keep = entry->task;
    const THTTPThreadManager& download = *entry->download;
    // The figures are read before any callback runs, while the entry is known to be listed.
    const TCommProgress progress{download.TotalSize64(), download.Downloaded(), download.Percent(),
                                 download.SpeedKBps()};
    if (keep->force && keep->onCheck) {
        const auto onCheck = keep->onCheck;
        onCheck(keep->force, keep->renameSuffix);
    }
    // The check may have removed the task.
    if (Find(id) == nullptr) return;
    // Tasks with force get only the check, never progress reports.
    if (!keep->force && keep->onProgress) {
        const auto onProgress = keep->onProgress;
        onProgress(progress);
    }
}

void TCommManager::StartPost(Entry& entry, std::string contentType, std::string body) {
    // The running worker references the old transfer, so it is cancelled and joined before the
    // transfer is replaced.
    if (entry.worker.joinable()) {
        entry.transfer->Cancel();
        entry.worker.join();
    }
    entry.transfer = std::make_unique<HttpTransfer>(*m_context.clock);
    HttpTransfer& transfer = *entry.transfer;
    const auto target = ParseHttpUrl(entry.task->URL);
    HttpExchange exchange;
    exchange.url = entry.task->URL;
    exchange.method = "POST";
    exchange.headers = {"Content-Type: " + contentType};
    exchange.userAgent = std::string(THTTP::kUserAgent);
    // An unparsable URL keeps the default proxy choice and sets valid to false, so the worker
    // reports failure without sending anything.
    exchange.proxy = target ? m_context.options.ProxyFor(*target) : HttpProxyChoice{};
    exchange.timeouts = m_context.options.timeouts;
    exchange.decodeContent = true;
    exchange.certificateAuthorities = m_context.options.certificateAuthorities;
    platform::MessageLoop& loop = *m_context.loop;
    const platform::WindowHandle window = m_window;
    const TCommTaskId id = entry.id;
    const bool valid = target.has_value();
    // Capturing the transfer and loop by reference holds because the Entry destructor cancels and
    // joins this worker before they go.
    entry.worker = std::jthread(
        [&transfer, &loop, window, id, valid, exchange = std::move(exchange), body = std::move(body)]() mutable {
            exchange.body = body;
            std::string answer;
            HttpTransferResult result = HttpTransferResult::Failed;
            if (valid) {
                result = transfer.Perform(
                    exchange, [](const HttpResponseHead&) { return true; },
                    [&answer](const std::uint8_t* data, std::size_t size) {
                        answer.append(reinterpret_cast<const char*>(data), size);
                        return true;
                    });
            }
            // A cancelled exchange, from removal or restart, reports nothing.
            if (result == HttpTransferResult::Cancelled) return;
            const int status = transfer.Head().status;
            // Success needs both a completed exchange and status 200; the answer is passed on only
            // then.
            const bool success = result == HttpTransferResult::Completed && status == 200;
            // The code is the transport's: 0 when the exchange itself went through.
            const std::int32_t code = result == HttpTransferResult::Completed ? 0 : static_cast<std::int32_t>(result);
            loop.PostMessage(window, kReportMessage, 0, 0,
                             std::make_unique<Report>(id, success, code, success ? std::move(answer) : std::string()));
        });
}

void TCommManager::ReportLater(TCommTaskId id, bool success, std::int32_t code, std::string text) {
    // Posting defers onDone to the loop thread, so it runs after the caller of AddTask already has
    // the id.
    m_context.loop->PostMessage(m_window, kReportMessage, 0, 0,
                                std::make_unique<Report>(id, success, code, std::move(text)));
}

std::int64_t TCommManager::HandleMessage(platform::WindowMessage& message) {
    if (message.message != kReportMessage) return 0;
    const Report* report = message.Parameter<Report>();
    if (report == nullptr) return 0;
    Entry* entry = Find(report->id);
    // A report for a task removed in the meantime, or one without onDone, is dropped.
    if (entry == nullptr || !entry->task->onDone) return 0;
    // A copy: the callback may remove its own task.
    const auto onDone = entry->task->onDone;
    onDone(report->success, report->code, report->text);
    return 0;
}

}  // namespace tessel
