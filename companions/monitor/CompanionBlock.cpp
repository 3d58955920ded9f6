/*
 * Keeps one mapping of the named block open across calls and hands out a view of its first kSize
 * bytes. View checks the mapping on each call and drops it whenever Check reports anything but
 * Intact, then opens the block again. A pointer from an earlier call may therefore be stale, so
 * each use goes through View anew. Window handles are kept as int32 fields in that view.
 */
#include "CompanionBlock.h"

namespace tessel::companion {

namespace L = GlobalDataLayout;

CompanionBlock::CompanionBlock(std::string name) : m_name(std::move(name)) {}

GlobalDataView* CompanionBlock::View() {
    if (m_mapping && m_mapping->Check() != platform::FileMapping::State::Intact) {
        // Touching a shrunk view would fault; a replaced file is no longer the program's block.
        m_view.reset();
        m_mapping.reset();
    }
    if (!m_mapping) {
        m_mapping = platform::FileMapping::Open(m_name, L::kSize);
        if (!m_mapping) return nullptr;
        m_view.emplace(m_mapping->View().first(L::kSize));
    }
    return &*m_view;
}

platform::WindowHandle CompanionBlock::MainWindow() {
    GlobalDataView* view = View();
    if (!view) return 0;
    const std::int32_t window = view->Int(L::kMainWindow);
    // A zero or negative field reads as no window.
    return window > 0 ? static_cast<platform::WindowHandle>(window) : 0;
}

bool CompanionBlock::PostToMainWindow(platform::WindowDirectory& directory, std::uint64_t command,
                                      std::int64_t lParam) {
    const platform::WindowHandle window = MainWindow();
    if (window == 0) return false;
    return directory.PostMessage(window, kBlockCommandMessage, command, lParam);
}

void CompanionBlock::PublishWindow(std::size_t offset, platform::WindowHandle window) {
    if (GlobalDataView* view = View()) view->SetInt(offset, static_cast<std::int32_t>(window));
}

void CompanionBlock::WithdrawWindow(std::size_t offset, platform::WindowHandle window) {
    GlobalDataView* view = View();
    // The handle is narrowed to int32 just as PublishWindow stores it, so the comparison matches
    // what was written.
    if (view && view->Int(offset) == static_cast<std::int32_t>(window)) view->SetInt(offset, 0);
}

}  // namespace tessel::companion
