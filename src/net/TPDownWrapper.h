#pragma once
// The download engine "PDown.dll" as the program uses it: the library is loaded from a path, all
// its known exports are looked up, and it is initialised once. Only seven operations are called;
// each returns 0 and does nothing when the library or its export is missing, so a program folder
// without the engine leaves every download inert (a start returns handle 0).
//
// Notifications arrive on the engine's threads; the wrapper holds no lock and the engine accepts
// calls from any thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/PDownApi.h"

namespace tessel {

namespace platform {
class SharedLibrary;
}

/// Opens one of the program's companion libraries; the program checks its bytes first
/// (CompanionFiles::LoadCompanionLibrary). Empty: opened as it is.
using CompanionLoader = std::function<std::unique_ptr<platform::SharedLibrary>(const std::filesystem::path& path)>;

/// The percentage and speed the task manager reports from a progress block; nothing while the total
/// is not known.
struct PDownProgress {
    std::int64_t totalBytes = 0;
    std::int64_t downloadedBytes = 0;
    double percent = 0;
    double kilobytesPerSecond = 0;
};
std::optional<PDownProgress> ReadPDownProgress(const PDownProgressBlock& block);

class TPDownWrapper {
public:
    /// Every export name the engine may have, in the order they are looked up.
    static const std::array<const char*, 33> kExportNames;

    /// Loads the engine at `libraryPath` and initialises it (PPInit2 with empty texts).
    explicit TPDownWrapper(const std::filesystem::path& libraryPath, const CompanionLoader& loader = {});
    /// Closes the engine (PPClose) and frees the library.
    ~TPDownWrapper();
    TPDownWrapper(const TPDownWrapper&) = delete;
    TPDownWrapper& operator=(const TPDownWrapper&) = delete;

    bool Loaded() const { return m_library != nullptr; }
    /// Whether the export `name` was found.
    bool HasExport(const std::string& name) const;

    /// Starts downloading `url` to `savePath`; 0 on failure.
    PDownHandle StartTask(const std::string& url, const std::filesystem::path& savePath, PDownNotify* notify,
                          void* context, std::uint8_t flag = 0, int interval = 1000);
    /// Pauses the download; the handle stays valid and a later StartTask of the same file resumes it.
    int StopTask(PDownHandle handle);
    /// Forgets a finished download.
    int RemoveTask(PDownHandle handle);
    /// Releases the handle; no notification for it arrives after this returns.
    int CloseHandle(PDownHandle handle);
    /// Fills `block`.
    int QueryTaskEx(PDownHandle handle, PDownProgressBlock& block);

private:
    std::unique_ptr<platform::SharedLibrary> m_library;
    std::array<void*, kExportNames.size()> m_exports{};

    template <typename Function>
    Function* Export(const char* name) const;
};

}  // namespace tessel
