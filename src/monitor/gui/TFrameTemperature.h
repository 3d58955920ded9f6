#pragma once
// The temperature page ("温度监测"): the five-minute chart with its legend, the status of every
// sensor with a sentence under the chart, the sensor panels, the processor and memory load gauges,
// the high-temperature warning switch and the links to the warning settings, the memory
// optimisation and the screen capture, and the button that starts the temperature stress test.
// Everything shown comes from the record store at each refresh; the page keeps only which panels
// stand and whether the legend is expanded.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "history/HistoryStore.h"
#include "monitor/HistoryRangeChart.h"
#include "monitor/StressTestStart.h"
#include "monitor/TemperatureChart.h"
#include "monitor/TemperaturePageModel.h"
#include "monitor/TemperatureWarnings.h"
#include "platform/MessageLoop.h"
#include "settings/SettingsStore.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tessel {

class TLinkLabel;
class TLoadGauge;
class TTemperatureLegend;

class TFrameTemperature : public QWidget {
    Q_OBJECT
public:
    struct Context {
        /// The record store: values, history, statistics and their thresholds.
        /// The sensors are read through the stores' snapshots.
        const HardwareStores* stores = nullptr;
        /// The GUI thread's loop; the page's window receives the refresh message there.
        platform::MessageLoop* loop = nullptr;
        /// Holds the warning switch the page shows and sets.
        TemperatureWarnings* warnings = nullptr;
        /// The settings file: the switch is written to "Sensor"/"WarnningWhenTempHigher".
        SettingsContext settings;
        /// Physical memory in MB (the memory gauge's text).
        std::uint64_t totalPhysicalMemoryMegabytes = 0;
        /// "设置": opens the options dialog on its temperature tab; `closed` runs when it has closed.
        std::function<void(std::function<void()> closed)> openTemperatureOptions;
        /// "优化内存": the main window's memory optimisation.
        std::function<void()> optimizeMemory;
        /// "保存截屏": CaptureMainWindow.
        std::function<void()> captureMainWindow;
        /// The monitoring history the longer ranges are drawn from; null: only the live chart.
        const HistoryStore* history = nullptr;
        /// Milliseconds since the Unix epoch; empty: the system clock.
        std::function<std::int64_t()> wallClockMs;
        /// "导出CSV": asks where to save (`suggested` is a file name) and calls `chosen` with the
        /// path, or not at all when the user cancels; empty: a file dialog.
        std::function<void(const std::string& suggested, std::function<void(const std::string& path)> chosen)>
            chooseExportFile;
        /// "进行温度压力测试": the stress test's steps (see StressTestStart). The main window gives
        /// the folder, `running`, `confirm`, `checkCompanionFile` and `start`; the page reads
        /// "TempNotice" from `settings` and holds its button itself, and captures its own window
        /// when `captureMainWindow` is empty. Without `start` the button stays disabled.
        StressTestSteps stressTest;
    };

    explicit TFrameTemperature(Context context, QWidget* parent = nullptr);
    ~TFrameTemperature() override;

    /// Receives the refresh message (kPageRefreshMessage) after every sample and load update.
    platform::WindowHandle Handle() const { return m_handle; }

    /// Reads the store again and redraws.
    void Refresh();
    /// The forecasts of the parts heading for their thresholds, shown under the status sentence.
    void SetForecast(const std::vector<std::string>& lines);

    /// What is on screen, for the main window and tests.
    const QImage& ChartPicture() const { return m_chartPicture; }
    const std::vector<ChartLine>& ChartLines() const { return m_lines; }
    const PanelVisibility& Panels() const { return m_panels; }
    TTemperatureLegend* Legend() const { return m_legend; }

    /// The range the chart shows; the five minutes are the live chart.
    ChartRange Range() const { return m_range; }
    void SetRange(ChartRange range);
    /// The shown range as CSV (the history's points of every series the legend lists).
    std::string RangeCsv() const;
    /// "导出CSV": the shown range into a file the user chooses; the status line says how it went.
    void ExportRange();
    /// "进行温度压力测试": starts the stress test unless one runs (see StressTestStart).
    StressTestOutcome StartStressTestClicked();

private:
    std::int64_t WndProc(platform::WindowMessage& message);
    void BuildPanels(QWidget* parent);
    void ShowPanels(const TemperatureStatus& status);
    void ShowStatus(const TemperatureStatus& status);
    void ShowGauges(const SensorSnapshot& snapshot);
    void RedrawChart(const SensorSnapshot& snapshot);
    void UpdateLegend(const SensorSnapshot& snapshot, bool rebuildRows);
    void ToggleLegend();
    // The chart and legend of a history range, read from the store.
    void RedrawRange();
    void ShowAxisLabels();
    std::int64_t WallNow() const;
    void OnWarningSwitch(bool on) const;
    void OnSettingsLink();
    void ReadWarningSwitch();

    Context m_context;
    platform::WindowHandle m_handle = 0;
    PanelVisibility m_panels{};
    bool m_chartShown = false;
    std::vector<ChartSeries> m_legendSeries;
    std::vector<ChartLine> m_lines;
    QImage m_chartPicture;
    // What the panels, status, legend and chart last showed. The loads arrive every second and
    // the samples every five: a refresh that finds these unchanged redraws the gauges alone.
    struct ShownReadings {
        std::array<std::int32_t, SensorIndex::Count> values{};
        BoardOrBatteryMode mode = BoardOrBatteryMode::NoSample;
        std::deque<SensorHistorySample> history;
        std::array<TSensorStats, SensorIndex::Count> stats{};
        SensorThresholds thresholds{};
        bool operator==(const ShownReadings&) const = default;
    };
    std::optional<ShownReadings> m_shown;

    ChartRange m_range = ChartRange::FiveMinutes;
    std::int64_t m_rangeDrawnAt = 0;  // wall time of the range's last reading of the store
    std::vector<LegendRow> m_rangeRows;

    QLabel* m_chart = nullptr;
    std::array<QLabel*, 6> m_axisLabels{};
    std::array<QPushButton*, 5> m_rangeButtons{};
    QPushButton* m_exportButton = nullptr;
    TTemperatureLegend* m_legend = nullptr;
    QPushButton* m_legendButton = nullptr;
    QLabel* m_statusPicture = nullptr;
    QLabel* m_statusSentence = nullptr;
    QLabel* m_forecast = nullptr;
    QCheckBox* m_warningSwitch = nullptr;
    TLinkLabel* m_settingsLink = nullptr;
    QPushButton* m_stressTest = nullptr;
    struct PanelWidgets {
        QWidget* row = nullptr;
        QLabel* value = nullptr;
        QLabel* status = nullptr;
    };
    std::array<PanelWidgets, kSensorPanelCount> m_panelWidgets{};
    TLoadGauge* m_cpuGauge = nullptr;
    TLoadGauge* m_memoryGauge = nullptr;
};

}  // namespace tessel
