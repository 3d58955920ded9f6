/*
 * Finds a running instance's main window by trying each caption from RunningInstanceCaptions in
 * turn. It then posts that window a restore message and, when the page argument names a page, an
 * open-page message, both through the caller's post function.
 */
#include "app/InstanceHandOver.h"

#include "base/Log.h"

namespace tessel {

bool HandOverToRunningInstance(const platform::WindowDirectory& directory, const StartupArguments& arguments,
                               const std::function<bool(platform::WindowHandle, std::uint32_t, std::uint64_t)>& post) {
    // A splash start never hands over, so it goes on as its own instance.
    if (arguments.IsSplash()) return false;
    for (const auto& caption : RunningInstanceCaptions()) {
        const platform::WindowHandle window = directory.FindWindow(std::nullopt, caption);
        if (window == 0) continue;
        TESSEL_TRACE("messages", "running instance found: \"" << caption << "\"");
        // The result of post is ignored: true is returned once a window is found, even if posting
        // fails.
        post(window, kRestoreMainWindowMessage, 0);
        if (const auto page = PageFromArgument(arguments.pageArgument)) {
            post(window, kOpenPageMessage, static_cast<std::uint64_t>(*page));
        }
        return true;
    }
    return false;
}

}  // namespace tessel
