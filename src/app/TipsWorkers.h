#pragma once
// The owner of the tips workers: starts one per request, hands each page's lines to the GUI thread
// (posted, so a worker never waits for the GUI thread), frees finished workers when another
// starts, and joins the rest at the end. Lines of a worker whose owner has gone are dropped.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TAdvThread.h"
#include "core/TipLists.h"
#include "platform/MessageLoop.h"

namespace tessel {

class TipsWorkers {
public:
    using LogHandler = std::function<void(const std::vector<TipsLogNode>& nodes)>;

    /// `libraryFolder` holds "Kestrix0.dll"; the tips come from the first of `dataFiles` ("Log.dat"
    /// as downloaded, then as installed) that exists when a worker starts.
    TipsWorkers(platform::MessageLoop& loop, std::filesystem::path libraryFolder,
                std::vector<std::filesystem::path> dataFiles);
    ~TipsWorkers();
    TipsWorkers(const TipsWorkers&) = delete;
    TipsWorkers& operator=(const TipsWorkers&) = delete;

    /// Reads the tips for `pageName`; `onLog` runs on the GUI thread when the page has lines.
    void Start(const std::string& pageName, LogHandler onLog);

    TipLists& Tips() { return m_tips; }
    /// The downloaded copy's place (the first candidate).
    const std::filesystem::path& DownloadTarget() const { return m_dataFiles.front(); }
    /// Workers kept (running, or finished and not yet freed).
    std::size_t Count() const { return m_workers.size(); }

private:
    platform::MessageLoop& m_loop;
    platform::WindowHandle m_window = 0;
    std::filesystem::path m_libraryFolder;
    std::vector<std::filesystem::path> m_dataFiles;
    TipLists m_tips;
    std::vector<std::unique_ptr<TAdvThread>> m_workers;
};

}  // namespace tessel
