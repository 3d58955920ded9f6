#pragma once
// The state the whole program shares: one object, filled at start-up, owned by the program session
// (which outlives the main window) and handed to every object that reads or sets it. Nothing here
// is a hidden singleton.
//
// Start-up fills the plain fields before any worker exists; afterwards they are read-only except on
// the GUI thread. The flags that workers set or read are atomics. The pop-up slots belong to the GUI
// thread.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tessel {

/// Pop-up windows that can stand on screen at once (temperature warnings, memory reports).
inline constexpr std::size_t kPopupSlotCount = 5;

/// The program's font: a height of -12 (12-pixel characters) in the GB2312 character set.
inline constexpr int kDefaultFontHeight = -12;
inline constexpr int kDefaultFontCharset = 134;

struct GlobalState {
    GlobalState() = default;
    GlobalState(const GlobalState&) = delete;
    GlobalState& operator=(const GlobalState&) = delete;

    // --- Set at start-up ---
    /// Selects the Chinese web search and "℃" as the temperature unit.
    bool chineseUi = true;
    /// The first command-line argument, verbatim ("-splash" starts hidden in the tray).
    std::string splashArgument;
    std::string defaultFontName = "宋体";
    int defaultFontHeight = kDefaultFontHeight;
    int defaultFontCharset = kDefaultFontCharset;
    bool smoothFont = false;
    /// The "FileVersion" of the program file.
    std::string programVersion;
    /// The status bar's version line (FormatVersionStatusText).
    std::string versionStatusText;
    /// The settings file "Kestrix.set" in the program folder.
    std::filesystem::path settingsFilePath;
    /// The browser the URL opener falls back to; empty when none is known.
    std::filesystem::path browserPath;
    /// Physical memory in megabytes, read at start-up.
    std::uint64_t totalPhysicalMemoryMegabytes = 0;

    // --- Process-wide flags (any thread) ---
    /// A benchmark, phone benchmark or disk check runs: page switching is refused.
    std::atomic<bool> busy{false};
    /// One of the program's modal dialogs is open: notifications are held back.
    std::atomic<bool> modalDialog{false};
    /// The service has reported the end of the first hardware detection: pop-ups may show.
    std::atomic<bool> detectionComplete{false};
    /// Closing the main window hides it in the tray instead (setting "CloseToTask").
    std::atomic<bool> closeToTray{false};
    /// The main window is hidden in the tray (SetMinimizedToTray keeps the shared block in step).
    std::atomic<bool> minimizedToTray{false};

    // --- Pop-up slots (GUI thread) ---
    /// A slot is in use while a pop-up placed in it stands on screen.
    std::array<bool, kPopupSlotCount> popupInUse{};
    /// A memory-report pop-up is shown: pop-ups placed afterwards sit 70 pixels lower.
    bool stackedPopupOffset = false;

    /// Stores the minimised-to-tray flag and hands it to the mirror (the shared monitor block).
    void SetMinimizedToTray(bool minimized);
    /// Who mirrors the minimised-to-tray flag; empty while nobody does.
    void SetMinimizedToTrayMirror(std::function<void(bool)> mirror);

    /// Frees every pop-up slot, clears the stacked offset and asks the pop-up owner to hide its
    /// windows.
    void HideAllPopups();
    /// Who hides the pop-up windows; empty while none exist.
    void SetPopupHider(std::function<void()> hider);

private:
    std::function<void(bool)> m_minimizedMirror;
    std::function<void()> m_popupHider;
};

/// While it lives, the modal-dialog flag is set and the pop-ups are hidden; the flag's earlier value
/// comes back at the end, so a dialog opened from another dialog does not clear it early.
class ModalDialogScope {
public:
    explicit ModalDialogScope(GlobalState& state);
    ~ModalDialogScope();
    ModalDialogScope(const ModalDialogScope&) = delete;
    ModalDialogScope& operator=(const ModalDialogScope&) = delete;

private:
    GlobalState& m_state;
    bool m_previous;
};

/// "主程序版本: <program>  主设备库版本: <library>".
std::string FormatVersionStatusText(std::string_view programVersion, std::string_view deviceLibraryVersion);

}  // namespace tessel
