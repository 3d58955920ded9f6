#pragma once
// The main window's status line: the version text, the update check's status label and the link
// label "检查更新". It runs the update check (MainWindowUpdateCheck) and carries out what its
// messages ask: 0x467 the restart question when an update is staged, 0x468 the note that only a
// full reinstall updates this version.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "app/MainWindowUpdateCheck.h"

class QLabel;

namespace tessel {

struct GlobalState;

class UpdateStatusLine : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        GlobalState* state = nullptr;
        /// Closes the main window for good (after "restart now").
        std::function<void()> closeWindow;
        std::function<void(const std::string& address)> openUrl;
        /// The product web site, opened after the reinstall note.
        std::string siteUrl;
    };

    /// `context`'s GUI hooks (status, label, posting to the GUI thread) are set here.
    UpdateStatusLine(const std::string& versionText, UpdateCheckContext context, Hooks hooks, QWidget* parent);
    ~UpdateStatusLine() override;

    /// "检查更新" (user data 0) and the automatic check (2).
    void CheckForUpdate(int userData);
    void OnDetectionComplete(bool autoUpdate);
    /// The update check's messages; false for any other message (and for 0x469, which the main
    /// window leaves to the default handling).
    bool HandleMessage(std::uint32_t message);

    QString StatusText() const;
    bool CheckLabelEnabled() const;
    MainWindowUpdateCheck& Check() { return *m_check; }

private:
    QLabel* m_version = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_checkLabel = nullptr;
    Hooks m_hooks;
    std::filesystem::path m_programFolder;
    std::unique_ptr<MainWindowUpdateCheck> m_check;
};

}  // namespace tessel
