#pragma once
// The tips worker: reads the tips data file through the companion library's GetMemIniFile and
// gives a page its "官方日志" lines (the section named like the page) and, while they are empty,
// the tip lists. A missing, unreadable or damaged file changes nothing. Workers are serialised by
// the tip lists' lock.
//
// The worker has an owner that joins it (TipsWorkers); its report is handed over on the worker's
// thread, and the owner takes it to the GUI thread.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/TipLists.h"

namespace tessel {

/// A child of the log panel's "官方日志" root.
struct TipsLogNode {
    /// The key up to "|" (the whole key when it has none).
    std::string label;
    /// The key's value.
    std::string value;
    /// The key after "|" (empty when it has none).
    std::string thirdText;

    bool operator==(const TipsLogNode&) const = default;
};

class TAdvThread {
public:
    struct Context {
        /// The folder of "Kestrix0.dll".
        std::filesystem::path libraryFolder;
        /// The tips data file.
        std::filesystem::path dataFile;
        /// "Sensor", "PowerSave", "PowerCaculator" or "Health".
        std::string pageName;
        TipLists* tips = nullptr;
        /// The page's lines; called on the worker's thread only when the page's section has keys.
        std::function<void(std::vector<TipsLogNode> nodes)> onLog;
    };

    /// Starts at once.
    explicit TAdvThread(Context context);
    /// Waits for the worker.
    ~TAdvThread();
    TAdvThread(const TAdvThread&) = delete;
    TAdvThread& operator=(const TAdvThread&) = delete;

    bool Finished() const { return m_finished; }

    /// The work itself, on the calling thread.
    static void Run(const Context& context);

private:
    Context m_context;
    std::atomic<bool> m_finished{false};
    std::jthread m_thread;
};

}  // namespace tessel
