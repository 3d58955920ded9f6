/*
 * Loads the download engine's shared library, resolves every name in kExportNames into the
 * parallel array m_exports once at construction, and calls exports through Export. Export finds a
 * name's index by string comparison and casts the stored address to the requested function type.
 * When the library fails to load, m_exports stays all null, so each wrapper method finds no export
 * and returns 0. ReadPDownProgress turns a block filled by QueryTaskEx into byte totals, a percent
 * and a speed.
 */
#include "net/TPDownWrapper.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/Log.h"
#include "base/TextCodec.h"
#include "platform/SharedLibrary.h"

namespace tessel {

// Each name's position is also its slot in m_exports, so inserting or reordering names here moves
// their slots with them.
const std::array<const char*, 33> TPDownWrapper::kExportNames = {
    "PPInit",
    "PPInit2",
    "PPClose",
    "PPSetConfig",
    "PPGetConfig",
    "PPDownload",
    "PPStopTask",
    "PPRestart",
    "PPRemoveTask",
    "PPStopSeed",
    "PPCloseHandle",
    "PPQueryTask",
    "PPQueryTaskEx",
    "PPStartTask",
    "PPStartTaskEx",
    "_GetTasks",
    "_StartRun",
    "_StopRun",
    "_Run",
    "_EnableP2P",
    "_SetKeep",
    "_SetKeepEx",
    "_IsStopped",
    "_PPQueryTask2",
    "__PPSetModulePath2",
    "StartLan",
    "StopLan",
    "_PPQueryIPPort",
    "_PPSetLocalLog",
    "_P2SPUpdateRegInfo",
    "_P2SPCheckProxy",
    "_P2SPCancelCheckProxy",
    "_P2SPSetOption",
};

std::optional<PDownProgress> ReadPDownProgress(const PDownProgressBlock& block) {
    const std::uint64_t total = block.totalBytes;
    if (total == 0) return std::nullopt;
    const std::uint64_t downloaded = block.downloadedBytes;
    PDownProgress progress;
    progress.totalBytes = static_cast<std::int64_t>(total);
    progress.downloadedBytes = static_cast<std::int64_t>(downloaded);
    progress.percent = static_cast<double>(downloaded) * 100.0 / static_cast<double>(total);
    progress.kilobytesPerSecond = static_cast<double>(static_cast<std::uint32_t>(block.bytesPerSecond)) / 1024.0;
    return progress;
}

TPDownWrapper::TPDownWrapper(const std::filesystem::path& libraryPath, const CompanionLoader& loader) {
    std::string error;
    m_library = loader ? loader(libraryPath) : platform::SharedLibrary::Open(libraryPath, &error);
    if (!m_library) {
        TESSEL_TRACE("net", "PDown.dll not loaded: " << error);
        return;
    }
    // Slots are filled in kExportNames order, so Export can reach a name's address through the
    // name's index alone.
    for (std::size_t i = 0; i < kExportNames.size(); ++i) m_exports[i] = m_library->Symbol(kExportNames[i]);
    // Initialisation runs only when the library loaded and PPInit2 was found, with empty texts and
    // 0.
    if (auto* init = Export<PPInit2Function>("PPInit2")) (void)init(u"", 0, u"");
}

TPDownWrapper::~TPDownWrapper() {
    if (!m_library) return;
    // The library itself is released afterwards, when the m_library member is destroyed after this
    // body.
    if (auto* close = Export<PPCloseFunction>("PPClose")) (void)close();
}

template <typename Function>
Function* TPDownWrapper::Export(const char* name) const {
    const auto found = std::find_if(kExportNames.begin(), kExportNames.end(),
                                    [name](const char* known) { return std::strcmp(known, name) == 0; });
    if (found == kExportNames.end()) return nullptr;
    // An unknown name gives nullptr; otherwise the address stored at the name's index, null if the
    // lookup found nothing, is reinterpreted as the caller's function type.
    return std::bit_cast<Function*>(m_exports[static_cast<std::size_t>(found - kExportNames.begin())]);
}

bool TPDownWrapper::HasExport(const std::string& name) const {
    // The function type does not matter here; only whether the stored address is non-null is
    // tested.
    return Export<PPCloseFunction>(name.c_str()) != nullptr;
}

PDownHandle TPDownWrapper::StartTask(const std::string& url, const std::filesystem::path& savePath, PDownNotify* notify,
                                     void* context, std::uint8_t flag, int interval) {
    auto* start = Export<PPStartTaskFunction>("PPStartTask");
    if (start == nullptr) return 0;
    const auto wideUrl = Utf8ToUtf16(url);
    const auto widePath = Utf8ToUtf16(savePath.string());
    // Both texts are passed as UTF-16, the path by way of its narrow string form; interval goes
    // before flag in the engine's argument order.
    return start(wideUrl.c_str(), widePath.c_str(), interval, flag, notify, context, u"");
}

int TPDownWrapper::StopTask(PDownHandle handle) {
    auto* stop = Export<PPStopTaskFunction>("PPStopTask");
    return stop == nullptr ? 0 : stop(handle);
}

int TPDownWrapper::RemoveTask(PDownHandle handle) {
    auto* remove = Export<PPRemoveTaskFunction>("PPRemoveTask");
    return remove == nullptr ? 0 : remove(handle);
}

int TPDownWrapper::CloseHandle(PDownHandle handle) {
    auto* close = Export<PPCloseHandleFunction>("PPCloseHandle");
    return close == nullptr ? 0 : close(handle);
}

int TPDownWrapper::QueryTaskEx(PDownHandle handle, PDownProgressBlock& block) {
    auto* query = Export<PPQueryTaskExFunction>("PPQueryTaskEx");
    return query == nullptr ? 0 : query(handle, &block);
}

}  // namespace tessel
