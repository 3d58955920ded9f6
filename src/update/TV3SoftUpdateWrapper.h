#pragma once
// The program's update check through the update library "Kestrix10.dll" in the program folder: it
// loads the library, starts a check and turns the library's stage reports into status texts with a
// status type for the main window. A missing library or export leaves it not ready: nothing runs
// and no status arrives.
//
// The result callback runs on the library's thread; the main window hands it to the GUI thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "update/UpdateApi.h"

namespace tessel {

namespace platform {
class SharedLibrary;
}

/// Opens one of the program's companion libraries; the program checks its bytes first
/// (CompanionFiles::LoadCompanionLibrary). Empty: opened as it is.
using CompanionLoader = std::function<std::unique_ptr<platform::SharedLibrary>(const std::filesystem::path& path)>;

/// A status text and its type (8 working, 2 an update waits for a restart, 3 a bad package,
/// -1 nothing further).
struct UpdateStatus {
    std::string text;
    int type = 0;
};

/// The status of a stage report; nothing for reports the main window does not show.
std::optional<UpdateStatus> UpdateStatusFor(int stage, int percent, int result);

class TV3SoftUpdateWrapper {
public:
    using ResultCallback = std::function<void(const std::string& text, int type)>;

    explicit TV3SoftUpdateWrapper(const std::filesystem::path& programFolder, const CompanionLoader& loader = {});
    /// Ends a check under way (UninitUpdate) and frees the library.
    ~TV3SoftUpdateWrapper();
    TV3SoftUpdateWrapper(const TV3SoftUpdateWrapper&) = delete;
    TV3SoftUpdateWrapper& operator=(const TV3SoftUpdateWrapper&) = delete;

    bool Ready() const { return m_ready; }
    void Init();
    void Run();

    // What the check is started with.
    std::u16string identity;
    std::u16string version;
    /// 0 manual, 2 automatic.
    int mode = 0;
    ResultCallback onResult;

private:
    static void Notify(int ignored, int stage, int percent, int result, void* context);

    std::filesystem::path m_programFolder;
    std::unique_ptr<platform::SharedLibrary> m_library;
    update::InitUpdateFunction* m_initUpdate = nullptr;
    update::UpdateFunction* m_update = nullptr;
    update::UninitUpdateFunction* m_uninitUpdate = nullptr;
    bool m_ready = false;
};

}  // namespace tessel
