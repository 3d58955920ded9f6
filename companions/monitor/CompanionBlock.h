#pragma once
// The companions' side of the shared monitor block "BraskGlobalData": the floating monitor and the
// band server open the block the program made, read its values on their own timers and find the
// main window in it to send their commands.
//
// The program owns the block: a companion only opens it, never makes it, so "no block" means the
// program is not running and the companion says so and looks again a second later. Another
// process of the user may shrink or replace the block's file at any time, so the file is checked
// before every use and a changed block is opened again.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "monitor/TGlobalData.h"
#include "platform/FileMapping.h"
#include "platform/WindowDirectory.h"

namespace tessel::companion {

class CompanionBlock {
public:
    /// `name` is the block's name ("BraskGlobalData"; tests may pass their own).
    explicit CompanionBlock(std::string name = std::string(GlobalDataLayout::kName));

    /// The block's fields, or null while there is no block. Opens the block when it appeared since
    /// the last call and opens it again when it was shrunk or replaced.
    GlobalDataView* View();

    /// The main window the block names; 0 without a block or after the program withdrew it.
    platform::WindowHandle MainWindow();

    /// Posts `command` (kBlockCommandMessage) to the main window; false when there is none.
    bool PostToMainWindow(platform::WindowDirectory& directory, std::uint64_t command, std::int64_t lParam = 0);

    /// Stores `window` in the int32 field at `offset` (the companion's own window field).
    void PublishWindow(std::size_t offset, platform::WindowHandle window);
    /// Clears the field at `offset` when it still names `window` (a newer companion may have taken
    /// it over).
    void WithdrawWindow(std::size_t offset, platform::WindowHandle window);

private:
    std::string m_name;
    std::unique_ptr<platform::FileMapping> m_mapping;
    std::optional<GlobalDataView> m_view;
};

}  // namespace tessel::companion
