/*
 * Runs one program update check at a time and turns the statuses it reports into GUI actions.
 * CheckForUpdate drops the previous wrapper, raises a shared generation counter and gives the new
 * wrapper a callback that posts each status to the GUI thread, tagged with that generation.
 * OnResult runs only while the counter still holds that tag, so statuses from a replaced check are
 * discarded. OnDetectionComplete starts the automatic check at most once, and OnRestartMessage
 * looks for the staged manifest to decide whether to ask about restarting.
 */
#include "app/MainWindowUpdateCheck.h"

#include <system_error>

#include "base/Log.h"
#include "base/TextCodec.h"
#include "update/StagedUpdate.h"
#include "update/TV3SoftUpdateWrapper.h"

namespace tessel {

MainWindowUpdateCheck::MainWindowUpdateCheck(UpdateCheckContext context) : m_context(std::move(context)) {}

MainWindowUpdateCheck::~MainWindowUpdateCheck() = default;

void MainWindowUpdateCheck::CheckForUpdate(int userData) {
    // The previous check ends (and reports nothing more) before the new one starts.
    m_wrapper.reset();
    // Queued calls compare against this counter later. For example, a status from check 3 that is
    // handled after check 4 has started finds 4 and is dropped.
    const int generation = ++*m_generation;
    TESSEL_TRACE("update", "check " << generation << " with user data " << userData);
    m_wrapper = std::make_unique<TV3SoftUpdateWrapper>(m_context.programFolder, m_context.loadLibrary);
    // Without a machineIdentifier hook, the identity is the conversion of an empty string.
    m_wrapper->identity = Utf8ToUtf16(m_context.machineIdentifier ? m_context.machineIdentifier() : std::string());
    m_wrapper->version = Utf8ToUtf16(m_context.programVersion);
    m_wrapper->mode = userData;
    // A weak pointer: once this object and its counter are destroyed, lock() yields null and the
    // posted call skips OnResult.
    std::weak_ptr<int> current = m_generation;
    auto post = m_context.postToGui;
    // This runs on the update library's thread. It only copies the text and type into a GUI-thread
    // call, and without a postToGui hook the status is dropped.
    m_wrapper->onResult = [this, current, generation, post](const std::string& text, int type) {
        if (!post) return;
        post([this, current, generation, text, type] {
            const auto alive = current.lock();
            if (alive && *alive == generation) OnResult(text, type);
        });
    };
    m_wrapper->Init();
    m_wrapper->Run();
    // If the wrapper is not ready after Run, the check label is enabled again right here.
    if (!m_wrapper->Ready() && m_context.enableCheckLabel) m_context.enableCheckLabel(true);
}

void MainWindowUpdateCheck::OnDetectionComplete(bool autoUpdate) {
    if (!autoUpdate || m_automaticDone) return;
    if (m_context.enableCheckLabel) m_context.enableCheckLabel(false);
    // User data 2 marks the automatic check. The flag is set whatever the check does, so a later
    // detection never starts another one.
    CheckForUpdate(2);
    m_automaticDone = true;
}

void MainWindowUpdateCheck::OnResult(const std::string& text, int type) {
    if (m_context.showStatus) m_context.showStatus(text);
    // The arrival time is recorded only when a clock was supplied; otherwise LastResultTime stays
    // empty.
    if (m_context.clock != nullptr) m_lastResult = m_context.clock->Now();
    if (m_context.enableCheckLabel) m_context.enableCheckLabel(true);
    const auto post = [this](std::uint32_t message) {
        if (m_context.postToWindow) m_context.postToWindow(message);
    };
    // Every status has already re-enabled the label, and type 8 disables it again. Type 1 replaces
    // the library's text with the up-to-date text. Types 3, 4 and any unknown type only show the
    // text.
    switch (type) {
        case 1:
            if (m_context.showStatus) m_context.showStatus(std::string(kUpToDateText));
            break;
        case 2:
            post(kUpdateRestartMessage);
            break;
        case 5:
            post(kUpdateReinstallMessage);
            break;
        case 6:
            post(kUpdateResult6Message);
            break;
        case 7:
            post(kUpdateResult7Message);
            break;
        case 8:
            if (m_context.enableCheckLabel) m_context.enableCheckLabel(false);
            break;
        default:
            break;
    }
}

RestartDecision MainWindowUpdateCheck::OnRestartMessage() const {
    if (m_context.usagePing) m_context.usagePing("update", "main");
    std::error_code error;
    // The manifest path is programFolder, then the update folder name, then the staged manifest
    // name.
    const auto staged = m_context.programFolder / update::kUpdateFolderName / update::kStagedManifestName;
    // With the error_code overload, an unreadable folder counts as nothing staged instead of
    // throwing.
    return std::filesystem::exists(staged, error) ? RestartDecision::Ask : RestartDecision::NothingStaged;
}

}  // namespace tessel
