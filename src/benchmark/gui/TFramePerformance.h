#pragma once
// The benchmark page: a row of four tabs ("电脑性能测试", "手机性能测试", "硬件测试工具",
// "磁盘检测工具") over their panels. The benchmark tab shows the medal (or the measuring animation),
// the total drawn in digit pictures, the medal and percentage lines, the start, again and cancel
// buttons and the four sub-scores with their badges and descriptions. The run itself is a
// BenchmarkRun; this page draws what its View() says. The phone tab is TFramePhoneBench, the
// disk-check tab TFrmDiskCheck.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "benchmark/BenchmarkRanking.h"
#include "benchmark/BenchmarkRun.h"
#include "benchmark/CompanionBenchmarkLibraries.h"
#include "diskcheck/gui/TFrmDiskCheck.h"
#include "phone/gui/TFramePhoneBench.h"

class QCheckBox;
class QLabel;
class QStackedWidget;
class QTimer;

namespace tessel {

class TKXStandardButton;
class TKXSwitchButton;

class TFramePerformance : public QWidget {
    Q_OBJECT
public:
    /// Given by the main window.
    struct Context {
        /// The run's facilities and callbacks (see BenchmarkRun::Context). The page fills in
        /// `loop` and `libraries`; an empty `findStressTests` becomes the program folder's own
        /// "Display3D.exe" processes of this user.
        BenchmarkRun::Context run;
        platform::MessageLoop* loop = nullptr;
        /// The program folder: the companion libraries and the stress test live there.
        std::filesystem::path programFolder;
        /// Opens a companion library by file name; the program checks its bytes first
        /// (CompanionFiles::LoadCompanionLibrary). Empty: loaded from the program folder unchecked.
        CompanionBenchmarkLibraries::Loader loadLibrary;
        /// Checks one of the program's files (CheckCompanionFile); run on the three benchmark
        /// libraries when the page is made. Empty: no check.
        std::function<void(const std::filesystem::path& path)> checkCompanionFile;
        /// Locks (true) or frees the main window's navigation: its page tabs, options and close
        /// buttons get their disabled look while a run is in progress.
        std::function<void(bool locked)> lockNavigation;
        /// The score reporter and rank-data requests (see BenchmarkRanking::Context). The page
        /// fills in `settings` (the run's), `loop` and `page`, and the run's `sysRoot`/`procRoot`.
        BenchmarkRanking::Context ranking;
        /// "查看综合性能排行榜" or the medal was clicked and the report with the ranking page went
        /// out: the statistics ping "tessel"/"p_viewrank".
        std::function<void()> openRanking;
        /// "保存截屏": captures the main window.
        std::function<void()> captureMainWindow;
        /// A click on the medal: opens the phone-versus-computer comparison.
        std::function<void()> openComparison;
        /// Tells the taskbar display a full-screen screen test starts (2) or ended (1).
        std::function<void(std::int64_t phase)> screenTestPhase;
        /// The disk-check tab's facilities; its navigation lock also locks this page's tabs.
        TFrmDiskCheck::Context diskCheck;
        /// The phone tab's facilities; while its run is on, this page's tabs are locked too. Its
        /// picture opens the comparison as the medal does.
        TFramePhoneBench::Context phone;
        /// Sends a usage event ("p_benchtab").
        std::function<void(const std::string& event)> usagePing;
    };

    explicit TFramePerformance(Context context, QWidget* parent = nullptr);
    ~TFramePerformance() override;

    /// The page's window: workers post their progress here, the score reporter its rank-data
    /// message (WM_USER + 0x90).
    platform::WindowHandle Handle() const { return m_run->Handle(); }

    /// The main window's cancel mark at exit: a running measurement stops at its next check.
    void SetCancelMark() { m_run->Cancel(); }

    /// The run: its state (the busy flag's source), the process-wide scores.
    const BenchmarkRun& Run() const { return *m_run; }
    /// The score reporter and the consent.
    BenchmarkRanking& Ranking() { return *m_ranking; }

    /// The page's tabs, in order.
    enum class Tab { Benchmark = 0, Phone = 1, Tools = 2, DiskCheck = 3 };
    Tab CurrentTab() const { return m_currentTab; }
    /// Shows the disk-check tab (the hardware page's "磁盘检测"); refused while a run or scan is on.
    void OpenDiskCheck() { SelectTab(Tab::DiskCheck); }
    /// Shows the phone tab (the hardware page's "手机评测"); refused while a run or scan is on.
    void OpenPhoneBench() { SelectTab(Tab::Phone); }
    /// The user agreed to the score report elsewhere (the hardware page's configuration picture):
    /// the consent line shows it, and it takes effect as its check box does.
    void Agree();
    TFramePhoneBench* PhoneBench() const { return m_phone; }
    bool PhoneRunning() const { return m_phone != nullptr && m_phone->Running(); }

private:
    void BuildBenchmarkPanel(QWidget* panel);
    void BuildToolsPanel(QWidget* panel);
    /// "屏幕质量测试" (colour) or "液晶坏点测试": a stress test still running may be ended first.
    void RunScreenTest(bool colour);
    void SelectTab(Tab tab);
    void Refresh();
    void Describe(ScoreKind kind, const std::string& text);
    void ShowTotal(const std::vector<int>& digits);
    void ShowMedalPicture(const std::string& name);
    void AdvanceAnimation();
    /// "查看综合性能排行榜" and the medal: the report goes out and the ranking page opens after it.
    void ViewRanking();
    void SetConsent(bool consent);

    Context m_context;
    std::unique_ptr<CompanionBenchmarkLibraries> m_libraries;
    std::unique_ptr<BenchmarkRun> m_run;
    std::unique_ptr<BenchmarkRanking> m_ranking;
    Tab m_currentTab = Tab::Benchmark;
    bool m_navigationLocked = false;
    int m_animationFrame = 0;

    std::array<TKXSwitchButton*, 4> m_tabs{};
    QStackedWidget* m_panels = nullptr;
    QLabel* m_screenCapture = nullptr;
    QLabel* m_medal = nullptr;
    QTimer* m_animation = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_medalLine = nullptr;
    QLabel* m_percentLine = nullptr;
    QCheckBox* m_consent = nullptr;
    TKXStandardButton* m_bench = nullptr;
    TKXStandardButton* m_reBench = nullptr;
    TKXStandardButton* m_cancel = nullptr;
    struct SubScoreRow {
        QLabel* title = nullptr;
        QLabel* badge = nullptr;
        QLabel* description = nullptr;
    };
    std::array<SubScoreRow, 4> m_rows{};
    TFrmDiskCheck* m_diskCheck = nullptr;
    TFramePhoneBench* m_phone = nullptr;
};

}  // namespace tessel
