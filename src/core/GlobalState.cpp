/*
 * Carries out the shared state's side effects: a stored flag goes to the registered mirror, and
 * hiding pop-ups calls the registered hider, each only when one is set. A modal-dialog scope sets
 * its flag and restores the old value on exit.
 */
#include "core/GlobalState.h"

#include <utility>

namespace tessel {

void GlobalState::SetMinimizedToTray(bool minimized) {
    minimizedToTray = minimized;
    if (m_minimizedMirror) m_minimizedMirror(minimized);
}

void GlobalState::SetMinimizedToTrayMirror(std::function<void(bool)> mirror) {
    m_minimizedMirror = std::move(mirror);
}

void GlobalState::HideAllPopups() {
    popupInUse.fill(false);
    stackedPopupOffset = false;
    if (m_popupHider) m_popupHider();
}

void GlobalState::SetPopupHider(std::function<void()> hider) {
    m_popupHider = std::move(hider);
}

// exchange reads the old value and sets true in one step, so nested scopes each restore what they
// found.
ModalDialogScope::ModalDialogScope(GlobalState& state) : m_state(state), m_previous(state.modalDialog.exchange(true)) {
    m_state.HideAllPopups();
}

ModalDialogScope::~ModalDialogScope() {
    m_state.modalDialog = m_previous;
}

std::string FormatVersionStatusText(std::string_view programVersion, std::string_view deviceLibraryVersion) {
    std::string text = "主程序版本: ";
    text.append(programVersion);
    text += "  主设备库版本: ";
    text.append(deviceLibraryVersion);
    return text;
}

}  // namespace tessel
