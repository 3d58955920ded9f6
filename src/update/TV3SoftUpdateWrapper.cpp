/*
 * Loads the update library through the given loader or SharedLibrary::Open, resolves its three
 * exports, and relays its stage reports to onResult as status texts. Init must run before Run. A
 * failing InitUpdate or a missing export clears m_ready, which turns Run and the destructor's
 * UninitUpdate into no-ops. Notify is the static callback that gets the wrapper back from the
 * context pointer Run passes.
 */
#include "update/TV3SoftUpdateWrapper.h"

#include "base/Log.h"
#include "platform/SharedLibrary.h"

namespace tessel {

std::optional<UpdateStatus> UpdateStatusFor(int stage, int percent, int result) {
    using namespace update;
    switch (stage) {
        case kStageCheck:
            if (result == kResultOk) return UpdateStatus{"正在检测可用的更新信息...", 8};
            return UpdateStatus{"检查版本失败", -1};
        case kStageDownload:
            // A download report of 42 percent with kResultOk gives the working text ending "42%"
            // with type 8; any failing download gives type 3.
            if (result == kResultOk) return UpdateStatus{"正在升级... " + std::to_string(percent) + "%", 8};
            return UpdateStatus{"升级包错误，请稍后重试！", 3};
        case kStageDone:
            if (result == kResultOk) return UpdateStatus{"升级完毕，请退出后重新启动本软件。", 2};
            if (result == kResultUpToDate) return UpdateStatus{"已经是最新版本", -1};
            // A newer version exists, but this install belongs to the system: the user learns
            // where the update comes from instead of waiting for one that never arrives.
            if (result == kResultSystemPackage)
                return UpdateStatus{"发现新版本，请通过系统的软件包管理器升级Tessel。", -1};
            // A finished check with kResultFailed, or any other result, shows nothing.
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

TV3SoftUpdateWrapper::TV3SoftUpdateWrapper(const std::filesystem::path& programFolder, const CompanionLoader& loader)
    : m_programFolder(programFolder) {
    std::string error;
    const auto path = programFolder / "Kestrix10.dll";
    // Only SharedLibrary::Open fills `error`, so with a loader the trace carries an empty reason.
    m_library = loader ? loader(path) : platform::SharedLibrary::Open(path, &error);
    if (!m_library) {
        TESSEL_TRACE("update", "Kestrix10.dll not loaded: " << error);
        return;
    }
    m_initUpdate = m_library->Lookup<update::InitUpdateFunction>("InitUpdate");
    m_update = m_library->Lookup<update::UpdateFunction>("Update");
    m_uninitUpdate = m_library->Lookup<update::UninitUpdateFunction>("UninitUpdate");
    m_ready = m_initUpdate != nullptr && m_update != nullptr && m_uninitUpdate != nullptr;
}

TV3SoftUpdateWrapper::~TV3SoftUpdateWrapper() {
    if (m_ready) m_uninitUpdate();
}

void TV3SoftUpdateWrapper::Init() {
    if (m_ready) m_ready = m_initUpdate(mode) != 0;
}

void TV3SoftUpdateWrapper::Run() {
    if (m_ready) (void)m_update(identity.c_str(), version.c_str(), &TV3SoftUpdateWrapper::Notify, this);
}

void TV3SoftUpdateWrapper::Notify(int, int stage, int percent, int result, void* context) {
    auto& self = *static_cast<TV3SoftUpdateWrapper*>(context);
    const auto status = UpdateStatusFor(stage, percent, result);
    TESSEL_TRACE("update", "stage " << stage << " percent " << percent << " result " << result);
    // Every report is traced, but only one with a status and a set onResult reaches the window.
    if (status && self.onResult) self.onResult(status->text, status->type);
}

}  // namespace tessel
