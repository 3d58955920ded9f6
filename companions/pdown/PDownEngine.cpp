#include "pdown/PDownEngine.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

namespace tessel::pdown {

struct PDownEngine::Task {
    PDownHandle handle = 0;
    std::string url;
    std::filesystem::path savePath;
    PDownNotify* notify = nullptr;
    void* context = nullptr;

    // Held while the notification function runs; CloseHandle sets `closed` under it, so once it
    // has returned no notification is under way or still to come. Recursive: the notification may
    // close its own download.
    std::recursive_mutex notifyMutex;
    bool closed = false;

    // The progress block's fields change together under this lock, so a query never sees a total
    // of one moment with a count of another.
    mutable std::mutex progressMutex;
    std::uint64_t total = 0;
    std::uint64_t downloaded = 0;
    std::uint32_t speed = 0;

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> running{false};
    bool removed = false;  // guarded by the engine's lock
    std::thread worker;    // guarded by the engine's lock
};

namespace {

// The PEM file of certificate authorities the program trusts instead of the system's, when it runs
// beside the local stand-in ("TESSEL_CA_FILE", the variable the program's own requests read).
const std::string& TrustedAuthorities() {
    static const std::string file = [] {
        const char* value = std::getenv("TESSEL_CA_FILE");
        return std::string(value == nullptr ? "" : value);
    }();
    return file;
}

constexpr long kBufferBytes = 512L * 1024;

void EnsureCurlInitialized() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer has seen so far, shared by libcurl's callbacks.
struct Transfer {
    int fd = -1;
    std::uint64_t offset = 0;  // bytes of the partial file kept before this transfer
    std::uint64_t written = 0;
    long status = 0;
    bool bodyStarted = false;
    bool refused = false;  // an HTTP error or a range other than the one asked for
    bool writeFailed = false;
    std::optional<std::uint64_t> rangeStart;
    std::optional<std::uint64_t> rangeTotal;
    CURL* curl = nullptr;
};

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// "Content-Range: bytes 100-199/200" or "bytes */200" (a 416).
void ReadContentRange(std::string_view value, Transfer& transfer) {
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (!StartsWithIgnoringCase(value, "bytes ")) return;
    value.remove_prefix(6);
    const auto slash = value.find('/');
    if (slash == std::string_view::npos) return;
    transfer.rangeTotal = ParseNumber(value.substr(slash + 1));
    const auto range = value.substr(0, slash);
    transfer.rangeStart = range == "*" ? std::nullopt : ParseNumber(range.substr(0, range.find('-')));
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (StartsWithIgnoringCase(line, "HTTP/")) {
        // A new response (after a redirect): forget the previous one's fields.
        transfer.rangeStart.reset();
        transfer.rangeTotal.reset();
    } else if (StartsWithIgnoringCase(line, "Content-Range:")) {
        auto value = line.substr(14);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
        ReadContentRange(value, transfer);
    }
    return size * count;
}

bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t done = ::write(fd, data, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        length -= static_cast<std::size_t>(done);
    }
    return true;
}

bool Truncate(Transfer& transfer) {
    if (::ftruncate(transfer.fd, 0) != 0 || ::lseek(transfer.fd, 0, SEEK_SET) != 0) return false;
    transfer.offset = 0;
    return true;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (!transfer.bodyStarted) {
        transfer.bodyStarted = true;
        curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.status);
        if (transfer.status >= 400) {
            transfer.refused = true;
            return 0;
        }
        if (transfer.status == 206) {
            // Only the rest of the file the partial one ends with may be appended.
            if (transfer.rangeStart != transfer.offset) {
                transfer.refused = true;
                return 0;
            }
        } else if (transfer.offset > 0 && !Truncate(transfer)) {
            // The server sent the whole file instead of the rest: it replaces the partial one.
            transfer.writeFailed = true;
            return 0;
        }
    }
    if (!WriteAll(transfer.fd, data, length)) {
        transfer.writeFailed = true;
        return 0;
    }
    transfer.written += length;
    return length;
}

// libcurl's progress call: the block's fields, and the end of a transfer that was asked to stop
// (also while no byte arrives).
struct Progress {
    PDownEngine::Task* task;
    Transfer* transfer;
};

int OnProgress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto& progress = *static_cast<Progress*>(user);
    auto& task = *progress.task;
    auto& transfer = *progress.transfer;
    curl_off_t speed = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_SPEED_DOWNLOAD_T, &speed);
    {
        std::lock_guard lock(task.progressMutex);
        // After a whole file replaced the partial one the offset is 0 and the total is the body's.
        task.total = total > 0 ? transfer.offset + static_cast<std::uint64_t>(total) : 0;
        task.downloaded = transfer.offset + transfer.written;
        task.speed = static_cast<std::uint32_t>(std::min<curl_off_t>(speed, 0xFFFFFFFF));
    }
    return task.stopRequested ? 1 : 0;
}

}  // namespace

PDownEngine::PDownEngine() {
    EnsureCurlInitialized();
}

PDownEngine::~PDownEngine() {
    std::vector<PDownHandle> handles;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [handle, task] : m_tasks) handles.push_back(handle);
    }
    for (const auto handle : handles) CloseHandle(handle);
    JoinFinishedWorkers();
}

std::filesystem::path PDownEngine::PartialPath(const std::filesystem::path& savePath) {
    auto partial = savePath;
    partial += std::string(kPDownPartialSuffix);
    return partial;
}

std::shared_ptr<PDownEngine::Task> PDownEngine::Find(PDownHandle handle) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_tasks.find(handle);
    return found == m_tasks.end() ? nullptr : found->second;
}

void PDownEngine::JoinOrKeep(std::thread& worker) {
    if (!worker.joinable()) return;
    if (worker.get_id() == std::this_thread::get_id()) {
        std::lock_guard lock(m_mutex);
        m_finishedWorkers.push_back(std::move(worker));
    } else {
        worker.join();
    }
}

void PDownEngine::JoinFinishedWorkers() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        auto self = std::find_if(m_finishedWorkers.begin(), m_finishedWorkers.end(),
                                 [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
        for (auto it = m_finishedWorkers.begin(); it != m_finishedWorkers.end(); ++it) {
            if (it != self) workers.push_back(std::move(*it));
        }
        std::thread kept;
        if (self != m_finishedWorkers.end()) kept = std::move(*self);
        m_finishedWorkers.clear();
        if (kept.joinable()) m_finishedWorkers.push_back(std::move(kept));
    }
    for (auto& worker : workers) worker.join();
}

PDownHandle PDownEngine::StartTask(const std::string& url, const std::filesystem::path& savePath, PDownNotify* notify,
                                   void* context) {
    if (url.empty() || savePath.empty()) return 0;
    // Starts one at a time: a start that waits for a pausing transfer to end is not overtaken.
    std::lock_guard starting(m_startMutex);
    JoinFinishedWorkers();
    std::shared_ptr<Task> task;
    std::thread previous;
    bool again = false;
    for (;;) {
        std::thread stopping;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [handle, open] : m_tasks) {
                if (open->removed || open->savePath != savePath) continue;
                if (open->running && !open->stopRequested) return handle;
                if (open->running) {
                    // Paused a moment ago and still ending its transfer: started again once it has.
                    stopping = std::move(open->worker);
                    break;
                }
                task = open;
                previous = std::move(open->worker);
                again = true;
                break;
            }
            if (!stopping.joinable()) {
                if (!task) {
                    task = std::make_shared<Task>();
                    task->handle = m_nextHandle++;
                    if (m_nextHandle == 0) m_nextHandle = 1;
                    task->savePath = savePath;
                    m_tasks.emplace(task->handle, task);
                }
                // The latest caller's address and notification for a download started again.
                task->url = url;
                task->notify = notify;
                task->context = context;
                task->running = true;
                task->stopRequested = false;
                break;
            }
        }
        JoinOrKeep(stopping);
    }
    // The previous run has ended its transfer; it may still be returning from its notification.
    JoinOrKeep(previous);
    Launch(task, again);
    return task->handle;
}

void PDownEngine::Launch(const std::shared_ptr<Task>& task, bool again) {
    std::lock_guard lock(m_mutex);
    // The worker holds the task, so it outlives the handle when CloseHandle runs on the worker.
    task->worker = std::thread([task, again] { Run(*task, again); });
}

bool PDownEngine::StopTask(PDownHandle handle) {
    const auto task = Find(handle);
    if (!task) return false;
    task->stopRequested = true;
    return true;
}

bool PDownEngine::RemoveTask(PDownHandle handle) {
    std::lock_guard lock(m_mutex);
    const auto found = m_tasks.find(handle);
    if (found == m_tasks.end()) return false;
    found->second->removed = true;
    return true;
}

bool PDownEngine::CloseHandle(PDownHandle handle) {
    std::shared_ptr<Task> task;
    std::thread worker;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_tasks.find(handle);
        if (found == m_tasks.end()) return false;
        task = found->second;
        worker = std::move(task->worker);
        m_tasks.erase(found);
    }
    task->stopRequested = true;
    {
        std::lock_guard lock(task->notifyMutex);
        task->closed = true;
    }
    JoinOrKeep(worker);
    return true;
}

bool PDownEngine::QueryTask(PDownHandle handle, PDownProgressBlock& block) const {
    const auto task = Find(handle);
    if (!task) return false;
    block = PDownProgressBlock{};
    std::lock_guard lock(task->progressMutex);
    block.totalBytes = task->total;
    block.downloadedBytes = task->downloaded;
    block.bytesPerSecond = task->speed;
    return true;
}

void PDownEngine::Notify(Task& task, int event) {
    std::lock_guard lock(task.notifyMutex);
    if (!task.closed && task.notify != nullptr) task.notify(event, 0, task.context);
}

void PDownEngine::Run(Task& task, bool again) {
    if (again) Notify(task, kPDownRunningAgain);

    const auto partial = PartialPath(task.savePath);
    Transfer transfer;
    std::error_code error;
    const auto existing = std::filesystem::file_size(partial, error);
    transfer.offset = error ? 0 : existing;
    transfer.fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (transfer.fd < 0 || ::lseek(transfer.fd, static_cast<off_t>(transfer.offset), SEEK_SET) < 0) {
        if (transfer.fd >= 0) ::close(transfer.fd);
        task.running = false;
        Notify(task, kPDownFailedTransfer);
        return;
    }
    {
        std::lock_guard lock(task.progressMutex);
        task.downloaded = transfer.offset;
        task.speed = 0;
    }

    CURL* curl = curl_easy_init();
    transfer.curl = curl;
    CURLcode result = CURLE_FAILED_INIT;
    if (curl != nullptr) {
        const std::string range = std::to_string(transfer.offset) + "-";
        curl_easy_setopt(curl, CURLOPT_URL, task.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Loopback is never sent through a proxy from the environment.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // A connection that stalls for a minute has failed; pausing ends it sooner.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBufferBytes);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "PDown/1.0");
        if (const std::string& authorities = TrustedAuthorities(); !authorities.empty()) {
            curl_easy_setopt(curl, CURLOPT_CAINFO, authorities.c_str());
        }
        if (transfer.offset > 0) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        Progress progress{&task, &transfer};
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        result = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.status);
    }

    bool closeFailed = ::close(transfer.fd) != 0;
    const bool statusOk = transfer.status == 200 || transfer.status == 206;
    // A partial file that already holds the whole file draws "416, */N" with N its size.
    const bool alreadyComplete =
        transfer.status == 416 && transfer.offset > 0 && !transfer.rangeStart && transfer.rangeTotal == transfer.offset;
    if (result == CURLE_OK && transfer.status == 200 && !transfer.bodyStarted && transfer.offset > 0) {
        // An empty file sent whole in answer to a range request.
        closeFailed = closeFailed || ::truncate(partial.c_str(), 0) != 0;
        transfer.offset = 0;
    }
    std::uint64_t finalSize = transfer.offset + transfer.written;
    if (curl != nullptr) curl_easy_cleanup(curl);

    int event = kPDownFailedTransfer;
    if ((result == CURLE_OK && statusOk && !closeFailed) || (alreadyComplete && !closeFailed)) {
        std::filesystem::rename(partial, task.savePath, error);
        if (!error) {
            event = kPDownFinished;
            std::lock_guard lock(task.progressMutex);
            task.total = finalSize;
            task.downloaded = finalSize;
        }
    } else if (task.stopRequested) {
        event = kPDownPaused;
    } else if (transfer.refused || transfer.status >= 400) {
        event = kPDownFailedHttp;
    }
    task.running = false;
    Notify(task, event);
}

}  // namespace tessel::pdown
