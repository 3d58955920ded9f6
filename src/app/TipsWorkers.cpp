/*
 * Runs one TAdvThread per tips request and carries each worker's lines back to the GUI thread
 * through a private message window. Start builds each worker's context. Its onLog only posts a
 * TipsLines message to that window. The window's handler then calls the caller's handler with the
 * nodes when the message is dispatched. The window exists from construction until the destructor,
 * which destroys it before the workers are released.
 */
#include "app/TipsWorkers.h"

#include <algorithm>

namespace tessel {
namespace {

constexpr std::uint32_t kTipsMessage = platform::WM_USER + 0x41;

struct TipsLines final : platform::MessageParameter {
    TipsLines(std::vector<TipsLogNode> lines, TipsWorkers::LogHandler handler)
        : nodes(std::move(lines)), onLog(std::move(handler)) {}
    std::vector<TipsLogNode> nodes;
    TipsWorkers::LogHandler onLog;
};

}  // namespace

TipsWorkers::TipsWorkers(platform::MessageLoop& loop, std::filesystem::path libraryFolder,
                         std::vector<std::filesystem::path> dataFiles)
    : m_loop(loop), m_libraryFolder(std::move(libraryFolder)), m_dataFiles(std::move(dataFiles)) {
    // With no candidates given, the library folder's Log.dat becomes the only one, so
    // DownloadTarget and Start's front() always have an element.
    if (m_dataFiles.empty()) m_dataFiles.push_back(m_libraryFolder / "Log.dat");
    m_window = m_loop.CreateWindow([](platform::WindowMessage& message) -> std::int64_t {
        if (message.message != kTipsMessage) return 0;
        if (auto* lines = message.Parameter<TipsLines>(); lines != nullptr && lines->onLog) lines->onLog(lines->nodes);
        return 0;
    });
}

TipsWorkers::~TipsWorkers() {
    // Lines still queued go with the window; the workers are joined as the list goes.
    m_loop.DestroyWindow(m_window);
    m_workers.clear();
}

void TipsWorkers::Start(const std::string& pageName, LogHandler onLog) {
    std::erase_if(m_workers, [](const auto& worker) { return worker->Finished(); });
    TAdvThread::Context context;
    context.libraryFolder = m_libraryFolder;
    context.dataFile = m_dataFiles.front();
    for (const auto& candidate : m_dataFiles) {
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) {
            context.dataFile = candidate;
            break;
        }
    }
    context.pageName = pageName;
    context.tips = &m_tips;
    // The caller's handler is copied into every posted batch, so each message carries its own
    // callable to the GUI thread.
    context.onLog = [loop = &m_loop, window = m_window, onLog = std::move(onLog)](std::vector<TipsLogNode> nodes) {
        loop->PostMessage(window, kTipsMessage, 0, 0, std::make_unique<TipsLines>(std::move(nodes), onLog));
    };
    m_workers.push_back(std::make_unique<TAdvThread>(std::move(context)));
}

}  // namespace tessel
