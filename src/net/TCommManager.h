#pragma once
// The task manager of the program's transfers: segmented downloads (kind 1), posts of a text body
// (kind 2) and multipart file uploads (kind 3), each reporting back through the callbacks of its
// task. A task keeps its id for as long as it is in the list; ids are never reused, so removing one
// task never makes another answer to a stale id.
//
// A new kind-1 task whose URL equals a listed one (letter case ignored) is merged into it: the
// listed task takes the new callbacks. A listed task that is still running only swaps its
// callbacks (restarting it would delete its ".jc" file under the running download); an idle one is
// started again.
//
// Downloads go to "<destination>.jc" first, with a status file "<name>.Status" in the status folder;
// after a complete reply the status file is deleted and the ".jc" name dropped (replacing an older
// file). Every callback runs on the thread of the message loop (the GUI thread), never inside
// AddTask or RemoveTask.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "net/HttpRequestOptions.h"
#include "platform/MessageLoop.h"

namespace tessel {

using TCommTaskId = std::uint32_t;

/// A kind-1 download's figures at a progress report.
struct TCommProgress {
    std::uint64_t totalSize = 0;
    std::uint64_t downloaded = 0;
    double percent = 0;
    double speedKBps = 0;
};

struct TTaskParams {
    enum Kind : std::uint8_t { Download = 1, Post = 2, Upload = 3 };

    std::uint8_t kind = Download;
    /// The request address; for a local copy (mode 1) the source path.
    std::string URL;
    /// Kind 2: the request body; kind 3: the path of the file to upload.
    std::string body;
    /// Kind 1: the file to write.
    std::string destination;
    /// −1: no extra rename; otherwise the finished file loses one more character of its name.
    std::int32_t renameSuffix = -1;
    /// Kind 1: download even when the destination exists; also selects the cancel report.
    bool force = false;
    /// Kind 1: threads of the download; 0: the manager's default.
    std::int32_t threadCount = 0;
    /// Kind 1: 0 or 3 download; 1 local copy; other values only report.
    std::int32_t mode = 0;

    /// (success, code, text): kind 1 the HTTP status and the URL; kinds 2 and 3 the transport
    /// error (0 without one) and the answer on success.
    std::function<void(bool success, std::int32_t code, const std::string& text)> onDone;
    std::function<void(const TCommProgress& progress)> onProgress;
    /// Kind 1 with force: the end of the download, instead of on done.
    std::function<void(std::int32_t renameSuffix)> onCancel;
    /// Kind 1 with force: before each progress report.
    std::function<void(bool force, std::int32_t renameSuffix)> onCheck;

    /// Set by the manager while a kind-1 download runs.
    bool running = false;
};

class TCommManager {
public:
    struct Context {
        platform::MessageLoop* loop = nullptr;
        /// Where the download status files go (program folder + "StatsFiles").
        std::filesystem::path statusFolder;
        std::int32_t defaultThreadCount = 5;
        /// Proxy, certificate authorities and time-outs of every request.
        HttpRequestOptions options;
        Clock* clock = nullptr;
        /// The multipart boundary's time stamp ("mmddyyhhnnsszzz"); empty: the local time now.
        std::function<std::string()> boundaryStamp;
    };

    explicit TCommManager(Context context);
    /// Stops every task; no callback runs afterwards.
    ~TCommManager();
    TCommManager(const TCommManager&) = delete;
    TCommManager& operator=(const TCommManager&) = delete;

    /// Lists and starts `task`, or merges it into an equal listed task. The id of the task that runs.
    TCommTaskId AddTask(std::shared_ptr<TTaskParams> task);
    /// Stops the task (a running download stops, its ".jc" file stays) and forgets it. Unknown ids
    /// are ignored.
    void RemoveTask(TCommTaskId id);
    /// The listed task; null for an unknown id.
    std::shared_ptr<TTaskParams> Task(TCommTaskId id) const;
    std::size_t Count() const { return m_entries.size(); }

    /// The multipart body of an upload, byte for byte; `boundary` as MultipartBoundary gives it.
    static std::string MultipartBody(const std::string& boundary, const std::string& fileName,
                                     const std::string& fileBytes);
    /// "--------" followed by the stamp.
    static std::string MultipartBoundary(const std::string& stamp);

private:
    struct Entry;

    Entry* Find(TCommTaskId id) const;
    void Start(Entry& entry);
    void StartDownload(Entry& entry);
    void StartPost(Entry& entry, std::string contentType, std::string body);
    void OnDownloadComplete(TCommTaskId id, std::int32_t code);
    void OnDownloadProgress(TCommTaskId id);
    void ReportLater(TCommTaskId id, bool success, std::int32_t code, std::string text);
    std::int64_t HandleMessage(platform::WindowMessage& message);

    Context m_context;
    platform::WindowHandle m_window = 0;
    TCommTaskId m_nextId = 1;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

}  // namespace tessel
