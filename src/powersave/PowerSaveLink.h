#pragma once
// Power saving as the main window owns it: the process-wide status, the engine wrapper (made on
// first use), the power-save thread (made on first use and running until the link goes), the
// settings of section "PowerSave", and the operations the main window, the pop-ups, the benchmark
// page and the power-save page call.
//
// GUI thread only, except where noted; the thread works on the status and the wrapper, which are
// synchronised themselves.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/MessageLoop.h"
#include "powersave/PowerSaveLibrary.h"
#include "powersave/PowerSaveStatus.h"
#include "powersave/TPowerSaveThread.h"
#include "powersave/TPowerSaveWrapper.h"
#include "settings/SettingsStore.h"

namespace tessel {

/// The notice shown at start-up when power saving was to resume beside another power saver.
inline constexpr std::string_view kOtherSaverAtStartupTitle = "您已启用Orvex省电助手，节能降温功能将自动关闭！";
inline constexpr std::string_view kOtherSaverAtStartupText =
    "Orvex省电助手与节能降温功能都接管了系统电源方案，为了避免引起冲突，节能降温功能将自动关闭。"
    "如果您希望继续使用节能降温功能，请先退出Orvex省电助手。";

class PowerSaveLink {
public:
    struct Context {
        /// Where "Kestrix_PowerSaveDll.dll" is.
        std::filesystem::path programFolder;
        SettingsContext settings;
        /// The OS profile's major version (smart cooling and the cooling control need 6).
        int osMajorVersion = 6;
        /// The GUI thread's loop: it carries the thread's and the link's messages to the page.
        platform::MessageLoop* loop = nullptr;
        /// Empty: the library of the program folder.
        std::function<std::unique_ptr<PowerSaveLibrary>()> loadLibrary;
        /// Empty: OtherSaverRunning() of the machine.
        std::function<bool()> otherSaverRunning;
        /// Empty: the machine's AC line is off (a machine without power supplies is on mains).
        std::function<bool()> isOnBattery;
        /// The flat-panel flag of the computer summary; empty: 1 (LCD).
        std::function<std::int32_t()> flatPanel;
        TPowerSaveThread::Timing timing;
        /// The thread's clock; null: the steady clock.
        Clock* clock = nullptr;
    };

    /// Reads TotalSavePower, SchemeIndex and PowerSaveStarting into the status.
    explicit PowerSaveLink(Context context);
    /// Ends the thread, then finalises and unloads the engine (the settings are not written: the
    /// main window calls SaveSettings at exit).
    ~PowerSaveLink();
    PowerSaveLink(const PowerSaveLink&) = delete;
    PowerSaveLink& operator=(const PowerSaveLink&) = delete;

    PowerSaveStatus& Status() { return m_status; }
    /// The engine wrapper, created (PreInit, settings read) on first use.
    TPowerSaveWrapper& Wrapper();
    bool WrapperCreated() const { return m_wrapper != nullptr; }
    /// The power-save thread, created and started on first use.
    TPowerSaveThread& Thread();
    bool ThreadCreated() const { return m_thread != nullptr; }

    int OsMajorVersion() const { return m_context.osMajorVersion; }
    const SettingsContext& Settings() const { return m_context.settings; }
    platform::MessageLoop* Loop() const { return m_context.loop; }
    bool IsOnBattery() const;

    /// The power-save page's window (0 when it goes): the thread's messages and the power events
    /// go there.
    void SetPageWindow(platform::WindowHandle window);
    /// The main window hands the sensor readings over after every sensor sample.
    void SetCoolingReadings(const CoolingReadings& readings);

    /// Writes TotalSavePower, SchemeIndex and PowerSaveStarting as one group (any thread).
    bool SaveSettings();

    enum class ResumeOutcome {
        NotOn,        // power saving was not on at the last exit (or the thread already runs)
        OtherSaver,   // another saver runs: power saving is now off; show the start-up notice
        Started,      // the scheme runs again
        StartFailed,  // the engine refused: power saving is now off
    };
    /// At the end of the first detection: resumes power saving when it was on at the last exit
    /// and creates the thread. The caller shows kOtherSaverAtStartup… for OtherSaver unless the
    /// program started with "-splash".
    ResumeOutcome ResumeAtStartup();

    /// WM_USER+0xA6 at the main window: refused (false) unless it comes from this user; else
    /// power saving stops, the engine is finalised, and the caller returns the page to its
    /// stopped state (TFramePowerSave::ResetToStopped).
    bool HandleStopMessage(const platform::WindowMessage& message);
    /// WM_POWERBROADCAST at the main window: handed to the engine, and a resume (a power-status
    /// change before Vista) is passed on to the page.
    void PowerBroadcast(std::uint64_t wParam, std::int64_t lParam);
    /// The promotion pop-up's smart-cooling box: starts smart cooling (full saving before Vista)
    /// unless another saver runs, creates the thread and stores PowerSaveStarting = true. The
    /// caller then posts WM_USER+0xAD to the main window.
    bool StartFromPromotion();

    /// The benchmark page, before a run: stops the engine when power saving is on, remembering
    /// that it was (`on` stays set, nothing is counted as saved, cooling is cleared). True when
    /// the engine was stopped.
    bool HoldForBenchmark();
    /// After the run (completed or not): when HoldForBenchmark stopped the engine, starts the
    /// scheme again and sets `on` to the answer. True when power saving runs afterwards.
    bool ReleaseAfterBenchmark();

private:
    Context m_context;
    PowerSaveStatus m_status;
    std::unique_ptr<TPowerSaveWrapper> m_wrapper;
    std::unique_ptr<TPowerSaveThread> m_thread;
    std::atomic<platform::WindowHandle> m_pageWindow{0};
};

/// The scheme to run when power saving is on: 1 or 2 as stored, anything else becomes smart
/// cooling (full saving before Vista, where smart cooling does not exist).
int SchemeWhileOn(int scheme, int osMajorVersion);

}  // namespace tessel
