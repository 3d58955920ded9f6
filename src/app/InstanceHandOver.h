#pragma once
// A second start of the program hands its request to the running instance and ends.
#include "app/StartupArguments.h"
#include "platform/WindowDirectory.h"

namespace tessel {

/// Restore and show the main window (posted by a second instance; no parameters).
inline constexpr std::uint32_t kRestoreMainWindowMessage = platform::WM_USER + 0x95;
/// Open a page (posted by a second instance; wParam = page index).
inline constexpr std::uint32_t kOpenPageMessage = platform::WM_USER + 0xA2;

/// Looks for the running instance's main window by its captions, in order, and posts it the
/// restore message and, when the page argument names a page, the page message. True when a
/// window was found. Nothing is sent for a "-splash" start.
bool HandOverToRunningInstance(const platform::WindowDirectory& directory, const StartupArguments& arguments,
                               const std::function<bool(platform::WindowHandle, std::uint32_t, std::uint64_t)>& post);

}  // namespace tessel
