#pragma once
// The program session's setup as the app tests make it: a fresh state (the session owns it; the
// test keeps a pointer), the settings file in the test's folder, the main window's caption.
#include <filesystem>
#include <memory>

#include "app/ProgramSession.h"
#include "app/StartupArguments.h"

namespace tessel::test {

inline ProgramSession::Setup SessionSetup(platform::WindowDirectory& directory,
                                          const std::filesystem::path& settingsFolder,
                                          const std::filesystem::path& programFolder, GlobalState*& state) {
    ProgramSession::Setup setup;
    setup.state = std::make_unique<GlobalState>();
    state = setup.state.get();
    setup.directory = &directory;
    setup.programFolder = programFolder;
    setup.settings.settingsFile = settingsFolder / "Kestrix.set";
    setup.settings.defaultDataFolder = settingsFolder;
    setup.caption = MainWindowCaption();
    setup.historyFile = settingsFolder / "History.db";
    // No statistics leave a test; a test that checks them sets its own sender.
    setup.statisticsSend = [](const std::string&) {};
    return setup;
}

}  // namespace tessel::test
