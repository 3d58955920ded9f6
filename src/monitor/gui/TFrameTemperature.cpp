/*
 * Builds and runs the temperature page: the chart with its axis labels and range buttons, the
 * legend, the status sentence and forecast line, the warning switch and links, the stress-test
 * button, the sensor panels and the two load gauges. Refresh, driven by kPageRefreshMessage
 * through a window created on the context's loop, takes a store snapshot. It updates the gauges
 * every time and everything else only when the readings differ from m_shown. The five-minute range
 * draws from the snapshot's history; longer ranges read m_context.history in RedrawRange whenever
 * m_rangeDrawnAt is zero. m_legendSeries decides which series the longer ranges and the CSV export
 * read.
 */
#include "monitor/gui/TFrameTemperature.h"

#include <QCheckBox>
#include <QDateTime>

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <chrono>

#include "history/HistoryCsv.h"
#include "monitor/gui/TLinkLabel.h"
#include "monitor/gui/TLoadGauge.h"
#include "monitor/gui/TTemperatureLegend.h"
#include "monitor/gui/TemperatureChartPainter.h"
#include "ui/QtText.h"
#include "ui/SaveDocument.h"
#include "ui/WindowsColour.h"

namespace tessel {
namespace {

// The panels stand in the order of the sensor table: CPU, graphics, disk, board, battery, fan.
const SensorDescriptor& PanelSensor(std::size_t panel) {
    // Not bounds-checked; callers pass panel numbers below kSensorPanelCount.
    return SensorDescriptors()[panel];
}

// Where things stand on the 800 × 440 page.
constexpr int kChartLeft = 44;
constexpr int kChartTop = 12;
// Left edge of the panel rows and the gauges.
constexpr int kRightColumn = 550;
// Orange (0x00BBGGRR): a part is heading for its threshold.
constexpr std::uint32_t kForecastColour = 0x000A6AE0;

}  // namespace

TFrameTemperature::TFrameTemperature(Context context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)) {
    setMinimumSize(800, 430);

    m_chart = new QLabel(this);
    m_chart->setGeometry(kChartLeft, kChartTop, kChartWidth, kChartHeight);
    // The axes: 0 to 120 ℃ up the left, five minutes ago to now along the bottom.
    for (int step = 0; step <= 4; ++step) {
        auto* label = new QLabel(QString::number(step * 30) + QString::fromUtf8("℃"), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Each label is centred on y = top + 202 − step × 50 and is 16 high. For step 2 (60 ℃) the
        // centre is 12 + 202 − 100 = 114.
        label->setGeometry(kChartLeft - 42, kChartTop + 202 - step * 50 - 8, 38, 16);
    }
    for (int minute = 0; minute <= 5; ++minute) {
        auto* label = new QLabel(this);
        // The + 2 rounds each fifth of 479. Minute 1 gives 481 ÷ 5 = 96, so x = 529 − 96 = 433;
        // minute 5 gives 2397 ÷ 5 = 479, so x = 50; minute 0 sits at 529.
        const int x = kChartLeft + 485 - (minute * 479 + 2) / 5;
        const int width = 60;
        // The outer labels hang inward, so they do not run past the chart's ends: "now" ends 6 px
        // right of its x and the oldest label starts 6 px left of its x. The middle labels are
        // centred on their x.
        const int left = minute == 0 ? x - width + 6 : (minute == 5 ? x - 6 : x - width / 2);
        label->setAlignment(minute == 0 ? Qt::AlignRight : (minute == 5 ? Qt::AlignLeft : Qt::AlignHCenter));
        label->setGeometry(left, kChartTop + kChartHeight + 2, width, 16);
        m_axisLabels[static_cast<std::size_t>(minute)] = label;
    }
    ShowAxisLabels();

    // The range chooser: the live five minutes, or what the history keeps.
    int rangeLeft = kChartLeft;
    for (const ChartRangeInfo& info : ChartRanges()) {
        auto* button =
            new QPushButton(QString::fromUtf8(info.caption.data(), static_cast<qsizetype>(info.caption.size())), this);
        const auto index = static_cast<std::size_t>(info.range);
        button->setObjectName(QString("btnRange%1").arg(index));
        button->setCheckable(true);
        button->setChecked(info.range == ChartRange::FiveMinutes);
        // Ranges other than the live five minutes need a history to read from.
        button->setEnabled(info.range == ChartRange::FiveMinutes || m_context.history != nullptr);
        button->setGeometry(rangeLeft, kChartTop + kChartHeight + 22, 52, 24);
        rangeLeft += 54;
        connect(button, &QPushButton::clicked, this, [this, range = info.range] { SetRange(range); });
        // Buttons are stored at their ChartRange value, and SetRange relies on that index.
        m_rangeButtons[index] = button;
    }
    m_exportButton = new QPushButton(QString::fromUtf8("导出CSV"), this);
    m_exportButton->setObjectName("btnExportCsv");
    m_exportButton->setGeometry(kChartLeft + kChartWidth - 160, kChartTop + kChartHeight + 22, 76, 24);
    m_exportButton->setEnabled(m_context.history != nullptr);
    connect(m_exportButton, &QPushButton::clicked, this, &TFrameTemperature::ExportRange);

    m_legend = new TTemperatureLegend(this);
    m_legendButton = new QPushButton(QString::fromUtf8("显示统计"), this);
    m_legendButton->setObjectName("btnTemperatureShow");
    m_legendButton->setGeometry(kChartLeft + kChartWidth - 76, kChartTop + kChartHeight + 22, 76, 24);
    connect(m_legendButton, &QPushButton::clicked, this, &TFrameTemperature::ToggleLegend);

    const int statusTop = kChartTop + kChartHeight + 52;
    m_statusPicture = new QLabel(this);
    m_statusPicture->setGeometry(kChartLeft, statusTop, 32, 32);
    m_statusSentence = new QLabel(this);
    m_statusSentence->setObjectName("lblStatus");
    m_statusSentence->setGeometry(kChartLeft + 40, statusTop, kChartWidth - 40, 24);
    QFont bold = m_statusSentence->font();
    bold.setBold(true);
    m_statusSentence->setFont(bold);
    m_forecast = new QLabel(this);
    m_forecast->setObjectName("lblForecast");
    m_forecast->setGeometry(kChartLeft + 40, statusTop + 22, kChartWidth - 40, 18);
    SetColour(m_forecast, kForecastColour);

    const int switchTop = statusTop + 44;
    m_warningSwitch = new QCheckBox(QString::fromUtf8("启用高温报警"), this);
    m_warningSwitch->setObjectName("chkWarning");
    m_warningSwitch->setGeometry(kChartLeft, switchTop, 120, 24);
    // Without a warnings object the box starts unticked.
    m_warningSwitch->setChecked(m_context.warnings && m_context.warnings->WarningSwitch());
    connect(m_warningSwitch, &QCheckBox::clicked, this, &TFrameTemperature::OnWarningSwitch);
    m_settingsLink = new TLinkLabel(QString::fromUtf8("设置"), kSettingsLinkColour, this);
    m_settingsLink->setObjectName("lblWarningSettings");
    m_settingsLink->setGeometry(kChartLeft + 126, switchTop, 40, 24);
    connect(m_settingsLink, &TLinkLabel::clicked, this, &TFrameTemperature::OnSettingsLink);

    auto* optimize = new TLinkLabel(QString::fromUtf8("优化内存"), kSettingsLinkColour, this);
    optimize->setObjectName("lblMemoryOptimize");
    optimize->setGeometry(kChartLeft + 190, switchTop, 60, 24);
    connect(optimize, &TLinkLabel::clicked, this, [this] {
        if (m_context.optimizeMemory) m_context.optimizeMemory();
    });
    auto* capture = new TLinkLabel(QString::fromUtf8("保存截屏"), kSettingsLinkColour, this);
    capture->setObjectName("lblScreenCap");
    capture->setGeometry(kChartLeft + 260, switchTop, 60, 24);
    connect(capture, &TLinkLabel::clicked, this, [this] {
        if (m_context.captureMainWindow) m_context.captureMainWindow();
    });

    m_stressTest = new QPushButton(QString::fromUtf8("进行温度压力测试"), this);
    m_stressTest->setObjectName("btnStressTest");
    m_stressTest->setGeometry(kChartLeft + kChartWidth - 140, switchTop, 140, 26);
    // Enabled only when the context supplies a start step.
    m_stressTest->setEnabled(static_cast<bool>(m_context.stressTest.start));
    connect(m_stressTest, &QPushButton::clicked, this, [this] { StartStressTestClicked(); });

    BuildPanels(this);

    const int gaugeTop = 210;
    const char* gaugeCaptions[] = {"CPU使用率", "内存使用"};
    for (int i = 0; i < 2; ++i) {
        auto* caption = new QLabel(QString::fromUtf8(gaugeCaptions[i]), this);
        caption->setAlignment(Qt::AlignCenter);
        caption->setGeometry(kRightColumn + 12 + i * 120, gaugeTop, 90, 20);
        auto* gauge = new TLoadGauge(this);
        gauge->move(kRightColumn + 19 + i * 120, gaugeTop + 22);
        (i == 0 ? m_cpuGauge : m_memoryGauge) = gauge;
    }

    const auto snapshot = m_context.stores->Snapshot();
    m_panels = InitialPanels(snapshot->values, snapshot->boardOrBatteryMode);
    // m_chartShown is decided once here, from the panels that stand at creation.
    m_chartShown = AnyPanel(m_panels);
    // The legend's series list is built now, with rebuildRows set.
    UpdateLegend(*snapshot, true);
    // The window is made only after every widget exists, because each refresh message ends in
    // Refresh, which touches all of them.
    m_handle = m_context.loop->CreateWindow([this](platform::WindowMessage& message) { return WndProc(message); });
    Refresh();
}

TFrameTemperature::~TFrameTemperature() {
    // Hands the window made in the constructor back to the loop.
    m_context.loop->DestroyWindow(m_handle);
}

std::int64_t TFrameTemperature::WndProc(platform::WindowMessage& message) {
    // Every message, handled or not, is answered with 0.
    if (message.message == kPageRefreshMessage) Refresh();
    return 0;
}

void TFrameTemperature::BuildPanels(QWidget* parent) {
    for (std::size_t i = 0; i < kSensorPanelCount; ++i) {
        PanelWidgets& panel = m_panelWidgets[i];
        panel.row = new QFrame(parent);
        panel.row->setObjectName(QString("panel%1").arg(i));
        auto* caption = new QLabel(Text(PanelSensor(i).caption), panel.row);
        caption->setGeometry(8, 0, 80, 26);
        panel.value = new QLabel(panel.row);
        panel.value->setGeometry(84, 0, 96, 26);
        panel.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = panel.value->font();
        bold.setBold(true);
        panel.value->setFont(bold);
        panel.status = new QLabel(panel.row);
        panel.status->setGeometry(192, 0, 44, 26);
        // Rows start hidden; ShowPanels positions and shows the ones that stand.
        panel.row->hide();
    }
}

void TFrameTemperature::SetForecast(const std::vector<std::string>& lines) {
    std::string text;
    // Joined with a full-width semicolon: {"a", "b"} gives "a；b". An empty list clears the line.
    for (const std::string& line : lines) text += (text.empty() ? "" : "；") + line;
    m_forecast->setText(QString::fromStdString(text));
}

void TFrameTemperature::Refresh() {
    const auto snapshot = m_context.stores->Snapshot();
    // The gauges go before the comparison, so load figures move even when no temperature changed.
    ShowGauges(*snapshot);
    ShownReadings readings{snapshot->values, snapshot->boardOrBatteryMode, snapshot->history, snapshot->stats,
                           snapshot->thresholds};
    // With unchanged readings nothing else happens; a longer range also waits for a changed
    // reading before its next redraw.
    if (m_shown == readings) return;
    // The hour's points come with every sample; the longer ranges change with each minute row.
    const bool rangeDue = m_range == ChartRange::Hour || WallNow() - m_rangeDrawnAt >= 60'000;
    // Zero marks the range chart for RedrawChart to redraw.
    if (m_range != ChartRange::FiveMinutes && rangeDue) m_rangeDrawnAt = 0;
    m_shown = std::move(readings);

    // Read before the panels refresh. Legend rows are rebuilt on every refresh until the fan panel
    // has stood once, including the refresh in which it first appears, and kept after that.
    const bool fanPanelHidden = !m_panels[static_cast<std::size_t>(SensorPanel::Fan)];
    m_panels = RefreshedPanels(m_panels, snapshot->values, snapshot->boardOrBatteryMode);

    const TemperatureStatus status =
        BuildTemperatureStatus(snapshot->values, snapshot->boardOrBatteryMode, snapshot->thresholds);
    ShowPanels(status);
    ShowStatus(status);
    UpdateLegend(*snapshot, fanPanelHidden);
    RedrawChart(*snapshot);
}

void TFrameTemperature::ShowPanels(const TemperatureStatus& status) {
    int row = 0;
    for (std::size_t i = 0; i < kSensorPanelCount; ++i) {
        PanelWidgets& panel = m_panelWidgets[i];
        if (!m_panels[i]) {
            panel.row->hide();
            continue;
        }
        // Standing panels are packed 30 px apart from the top, so a hidden one leaves no gap. With
        // graphics hidden, disk takes the second row at y = 42.
        panel.row->setGeometry(kRightColumn, kChartTop + row * 30, 236, 26);
        ++row;
        panel.value->setText(Text(status.values[i]));
        panel.status->setText(Text(status.labels[i].text));
        SetColour(panel.status, status.labels[i].colour);
        panel.row->show();
    }
}

void TFrameTemperature::ShowStatus(const TemperatureStatus& status) {
    // An empty name clears the picture; any other name loads ":/skin/<name>.png".
    m_statusPicture->setPixmap(status.picture.empty() ? QPixmap() : QPixmap(":/skin/" + Text(status.picture) + ".png"));
    m_statusSentence->setText(Text(status.sentence));
    SetColour(m_statusSentence, status.sentenceColour);
}

void TFrameTemperature::ShowGauges(const SensorSnapshot& snapshot) {
    m_cpuGauge->SetGauge(CpuLoadGauge(snapshot.cpuUsage));
    m_memoryGauge->SetGauge(MemoryLoadGauge(snapshot.memoryLoad, m_context.totalPhysicalMemoryMegabytes));
}

void TFrameTemperature::RedrawChart(const SensorSnapshot& snapshot) {
    // While the chart shows, longer ranges are repainted only when marked by a zero
    // m_rangeDrawnAt, and otherwise keep their picture. A hidden chart falls through to the bare
    // background whatever the range.
    if (m_chartShown && m_range != ChartRange::FiveMinutes) {
        if (m_rangeDrawnAt == 0) RedrawRange();
        return;
    }
    if (!m_chartShown) {
        m_lines.clear();
        m_chartPicture = TemperatureChartBackground();
    } else {
        m_lines = ComputeChartLines(snapshot);
        m_chartPicture = PaintTemperatureChart(TemperatureChartBackground(), m_lines);
    }
    m_chart->setPixmap(QPixmap::fromImage(m_chartPicture));
}

void TFrameTemperature::UpdateLegend(const SensorSnapshot& snapshot, bool rebuildRows) {
    // Without a rebuild the series list stays as it is, so rows do not come and go while sensors
    // settle.
    if (rebuildRows) m_legendSeries = AvailableSeries(snapshot.values, snapshot.boardOrBatteryMode);
    // Longer ranges show the rows RedrawRange computed from the history instead of the live
    // statistics.
    m_legend->SetRows(m_range == ChartRange::FiveMinutes ? LegendRowsOf(snapshot, m_legendSeries) : m_rangeRows);
    // Over the oldest minute: the newest values stay in sight.
    m_legend->move(kChartLeft + 8, kChartTop + 8);
    // Shown only when the chart shows and at least one series exists.
    m_legend->setVisible(m_chartShown && !m_legendSeries.empty());
    m_legend->raise();
    m_legendButton->setVisible(m_chartShown);
}

void TFrameTemperature::ToggleLegend() {
    m_legend->SetExpanded(!m_legend->Expanded());
    m_legendButton->setText(QString::fromUtf8(m_legend->Expanded() ? "隐藏统计" : "显示统计"));
    // Only the look changes, so the rows are not rebuilt.
    UpdateLegend(*m_context.stores->Snapshot(), false);
}

std::int64_t TFrameTemperature::WallNow() const {
    // An injected clock wins; otherwise the system clock in milliseconds since the epoch.
    if (m_context.wallClockMs) return m_context.wallClockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void TFrameTemperature::SetRange(ChartRange range) {
    // Without a history every choice falls back to the five minutes.
    if (range != ChartRange::FiveMinutes && m_context.history == nullptr) range = ChartRange::FiveMinutes;
    for (std::size_t i = 0; i < m_rangeButtons.size(); ++i) {
        m_rangeButtons[i]->setChecked(i == static_cast<std::size_t>(range));
    }
    m_range = range;
    // Zero makes RedrawChart read the history again right away. The labels are set first so they
    // follow the new range.
    m_rangeDrawnAt = 0;
    ShowAxisLabels();
    const auto snapshot = m_context.stores->Snapshot();
    RedrawChart(*snapshot);
    // After the redraw, so a longer range's fresh rows, or the live rows for five minutes, end up
    // in the legend.
    UpdateLegend(*snapshot, false);
}

void TFrameTemperature::ShowAxisLabels() {
    if (m_range == ChartRange::FiveMinutes) {
        const char* minutes[] = {"当前", "1分钟前", "2分钟前", "3分钟前", "4分钟前", "5分钟前"};
        for (std::size_t i = 0; i < m_axisLabels.size(); ++i) m_axisLabels[i]->setText(QString::fromUtf8(minutes[i]));
        return;
    }
    // The times of day within a day, the dates beyond.
    const ChartRangeInfo& info = RangeInfo(m_range);
    // A span of up to 86,400,000 ms shows times such as "14:05"; longer spans show dates such as
    // "03-21".
    const char* format = info.spanMs <= 86'400'000 ? "HH:mm" : "MM-dd";
    const std::int64_t now = WallNow();
    m_axisLabels[0]->setText(QString::fromUtf8("当前"));
    for (std::size_t i = 1; i < m_axisLabels.size(); ++i) {
        // Label i is now − span × i ÷ 5. For an hour, label 2 reads 3,600,000 × 2 ÷ 5 = 1,440,000
        // ms, which is 24 minutes ago.
        const std::int64_t at = now - info.spanMs * static_cast<std::int64_t>(i) / 5;
        m_axisLabels[i]->setText(QDateTime::fromMSecsSinceEpoch(at).toString(format));
    }
}

void TFrameTemperature::RedrawRange() {
    const ChartRangeInfo& info = RangeInfo(m_range);
    const std::int64_t now = WallNow();
    // Stamps the drawing time; Refresh measures the next minute from it.
    m_rangeDrawnAt = now;
    m_lines.clear();
    m_rangeRows.clear();
    for (const ChartSeries series : m_legendSeries) {
        const HistorySensor sensor = HistorySensorOf(series);
        // One reading gives the line and the legend's figures.
        const auto range = m_context.history->Read(sensor, now - info.spanMs, now + 1, info.bucketMs);
        for (ChartLine& line : RangeChartLines(series, range.points, now, info.spanMs, info.bucketMs)) {
            m_lines.push_back(std::move(line));
        }
        // One legend row per series, in m_legendSeries order, holding the statistics of the same
        // read.
        m_rangeRows.push_back(RangeLegendRow(series, range.stats));
    }
    m_chartPicture = PaintTemperatureChart(TemperatureChartBackground(), m_lines);
    m_chart->setPixmap(QPixmap::fromImage(m_chartPicture));
    m_legend->SetRows(m_rangeRows);
    // The labels read the clock again so they match the picture just drawn.
    ShowAxisLabels();
}

std::string TFrameTemperature::RangeCsv() const {
    // Without a history the CSV is empty.
    if (m_context.history == nullptr) return {};
    const ChartRangeInfo& info = RangeInfo(m_range);
    const std::int64_t now = WallNow();
    std::vector<HistoryCsvColumn> columns;
    for (const ChartSeries series : m_legendSeries) {
        // The hour and the five minutes as sampled; the longer ranges by minute.
        const std::int64_t bucket = info.spanMs <= 3'600'000 ? 0 : 60'000;
        columns.push_back({ExportHeaderOf(series),
                           m_context.history->Range(HistorySensorOf(series), now - info.spanMs, now + 1, bucket)});
    }
    // Each time is written in local time as "yyyy-MM-dd HH:mm:ss".
    return HistoryCsv(columns, [](std::int64_t timeMs) {
        return QDateTime::fromMSecsSinceEpoch(timeMs).toString("yyyy-MM-dd HH:mm:ss").toStdString();
    });
}

void TFrameTemperature::ExportRange() {
    if (m_context.history == nullptr) return;
    const ChartRangeInfo& info = RangeInfo(m_range);
    // For example "Tessel温度记录-<range caption>-20XXMMDD-HHmm.csv", built from the range's caption
    // and the current wall-clock time.
    const std::string suggested = "Tessel温度记录-" + std::string(info.caption) + "-" +
                                  QDateTime::fromMSecsSinceEpoch(WallNow()).toString("yyyyMMdd-HHmm").toStdString() +
                                  ".csv";
    // The QPointer makes a late answer do nothing once the page is gone, and an empty path means
    // the user cancelled. The CSV is built when the path arrives, against that moment's clock.
    auto save = [page = QPointer<TFrameTemperature>(this)](const std::string& path) {
        if (!page || path.empty()) return;
        const std::string csv = page->RangeCsv();
        const bool saved = SaveDocument(path, csv);
        // The outcome replaces the forecast line until the next SetForecast.
        page->m_forecast->setText(saved ? QString::fromUtf8("温度记录已导出到 ") + QString::fromStdString(path)
                                        : QString::fromUtf8("无法写入文件 ") + QString::fromStdString(path));
    };
    // A chooser supplied by the context takes precedence over the page's own dialog.
    if (m_context.chooseExportFile) {
        m_context.chooseExportFile(suggested, save);
        return;
    }
    // The documents folder where there is one, else the home folder (never the program's own).
    AskWhereToSave(this, QStandardPaths::DocumentsLocation, "导出温度记录", suggested, "CSV 文件 (*.csv)", "csv", save);
}

StressTestOutcome TFrameTemperature::StartStressTestClicked() {
    // A copy: missing steps are filled in here and the context's own steps stay unchanged.
    StressTestSteps steps = m_context.stressTest;
    if (!steps.noticeOn) {
        // The notice setting is read afresh each time the step is asked.
        steps.noticeOn = [this] { return SettingsStore(m_context.settings).ReadBool(SettingId::TempNotice); };
    }
    // Always replaced, so the test enables and disables this page's button; once the button is
    // gone, the call does nothing.
    steps.setButtonEnabled = [button = QPointer<QPushButton>(m_stressTest)](bool enabled) {
        if (button) button->setEnabled(enabled);
    };
    if (!steps.captureMainWindow) {
        // By default it grabs the whole top-level window as BMP. It returns false when the page is
        // gone or the save fails.
        steps.captureMainWindow = [page = QPointer<TFrameTemperature>(this)](const std::filesystem::path& file) {
            return page && page->window()->grab().toImage().save(QString::fromStdString(file.string()), "BMP");
        };
    }
    return StartStressTest(steps);
}

void TFrameTemperature::OnWarningSwitch(bool on) const {
    // The setting is written even when there is no warnings object to update.
    if (m_context.warnings) m_context.warnings->SetWarningSwitch(on);
    SettingsStore settings(m_context.settings);
    settings.WriteBool(SettingId::WarnningWhenTempHigher, on);
}

void TFrameTemperature::OnSettingsLink() {
    // Without an opener the link does nothing.
    if (!m_context.openTemperatureOptions) return;
    // The dialog does not block: the switch is read again once it has closed.
    m_context.openTemperatureOptions([page = QPointer<TFrameTemperature>(this)] {
        if (page) page->ReadWarningSwitch();
    });
}

void TFrameTemperature::ReadWarningSwitch() {
    SettingsStore settings(m_context.settings);
    const bool on = settings.ReadBool(SettingId::WarnningWhenTempHigher);
    if (m_context.warnings) m_context.warnings->SetWarningSwitch(on);
    // setChecked does not emit clicked, so this does not loop back into OnWarningSwitch.
    m_warningSwitch->setChecked(on);
}

}  // namespace tessel
