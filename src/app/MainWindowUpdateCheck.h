#pragma once
// The main window's program update check: a new update wrapper for every check (the previous one
// ends first), started by "检查更新" (user data 0) or automatically once after the first detection
// (user data 2, when "General"/"AutoUpdate" is on). Each status the update library reports is shown
// in the status label and then acted on by its type: 1 "已经是最新版本", 2 post 0x467 (an update
// waits for a restart), 5 post 0x468 (only a full reinstall updates this version), 6 post 0x469,
// 7 post 0x46F, 8 the check label stays disabled while the check works.
//
// Statuses arrive on the update library's thread and are handed to the GUI thread through the
// posting hook. No Qt: the window gives the hooks.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Clock.h"
#include "platform/MessageLoop.h"
#include "update/TV3SoftUpdateWrapper.h"

namespace tessel {

inline constexpr std::uint32_t kUpdateRestartMessage = 0x467;
inline constexpr std::uint32_t kUpdateReinstallMessage = 0x468;
inline constexpr std::uint32_t kUpdateResult6Message = 0x469;
inline constexpr std::uint32_t kUpdateResult7Message = 0x46F;

inline constexpr std::string_view kUpToDateText = "已经是最新版本";
inline constexpr std::string_view kUpdateRestartQuestion =
    "部分模块需要重新运行本软件后才能完成更新，\r现在就重新运行吗？";
inline constexpr std::string_view kUpdateReinstallText =
    "说明：您当前的版本无法在线升级至最新版本，请重新下载完整安装包后覆盖安装完成升级。";

struct UpdateCheckContext {
    /// Where "Kestrix10.dll" is and where a staged update waits ("Update/update.dat").
    std::filesystem::path programFolder;
    std::string programVersion;
    /// The machine identifier; empty while nothing provides it.
    std::function<std::string()> machineIdentifier;
    /// Runs a call later on the GUI thread.
    std::function<void(std::function<void()> call)> postToGui;
    /// Posts a message to the main window.
    std::function<void(std::uint32_t message)> postToWindow;
    std::function<void(const std::string& text)> showStatus;
    std::function<void(bool enabled)> enableCheckLabel;
    /// The usage ping ("update", "main"); empty while nothing provides it.
    std::function<void(const std::string& kind, const std::string& action)> usagePing;
    Clock* clock = nullptr;
    /// Opens the update library (checked by the program); empty: opened as it is.
    CompanionLoader loadLibrary;
};

/// What 0x467 leads to.
enum class RestartDecision { Ask, NothingStaged };

class MainWindowUpdateCheck {
public:
    explicit MainWindowUpdateCheck(UpdateCheckContext context);
    ~MainWindowUpdateCheck();
    MainWindowUpdateCheck(const MainWindowUpdateCheck&) = delete;
    MainWindowUpdateCheck& operator=(const MainWindowUpdateCheck&) = delete;

    /// Replaces the current check with a new one (user data 0 manual, 2 automatic) and starts it.
    void CheckForUpdate(int userData);
    /// The automatic check after the first detection: once per run, when the setting is on.
    void OnDetectionComplete(bool autoUpdate);
    bool AutomaticCheckDone() const { return m_automaticDone; }

    /// A status of the current check (GUI thread).
    void OnResult(const std::string& text, int type);
    /// When the last status arrived.
    std::optional<Clock::TimePoint> LastResultTime() const { return m_lastResult; }

    /// 0x467: the ping, then whether the restart question is asked (an update is staged).
    RestartDecision OnRestartMessage() const;

    /// The answer to the restart question: restart after the program has closed.
    void SetRestartAfterUpdate(bool restart) { m_restartAfterUpdate = restart; }
    bool RestartAfterUpdate() const { return m_restartAfterUpdate; }

private:
    UpdateCheckContext m_context;
    std::unique_ptr<TV3SoftUpdateWrapper> m_wrapper;
    // Statuses posted for an earlier check are dropped: each check has its number.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
    bool m_automaticDone = false;
    bool m_restartAfterUpdate = false;
    std::optional<Clock::TimePoint> m_lastResult;
};

}  // namespace tessel
