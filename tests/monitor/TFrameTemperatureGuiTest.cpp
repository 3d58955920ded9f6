#include "monitor/gui/TFrameTemperature.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "engine/ReplayScript.h"
#include "monitor/gui/TLinkLabel.h"
#include "monitor/gui/TLoadGauge.h"
#include "monitor/gui/TTemperatureLegend.h"
#include "monitor/gui/TemperatureChartPainter.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"
#include "ui/WindowsColour.h"

namespace tessel {
namespace {

SettingsContext SettingsIn(const std::filesystem::path& file) {
    SettingsContext context;
    context.settingsFile = file;
    return context;
}

class TFrameTemperatureGui : public test::QtApplicationSuite {
protected:
    void SetUp() override {
        // The warning thresholds the options code loads: CPU 80, graphics 85, disk 55, board 75.
        m_stores.SetThresholds({80, 85, 55, 75});
    }

    // The hot machine's detection, then `count` samples of it: the temperatures climb one degree
    // every five samples, so the history is a slope ending at the script's values.
    void FillHot(std::size_t count) {
        std::ifstream file(std::string(TESSEL_SOURCE_DIR) + "/resources/replay/hot.json");
        std::ostringstream text;
        text << file.rdbuf();
        const service::ReplayScript script = service::ParseReplayScript(text.str());
        for (const auto& record : script.records) m_stores.StoreHardwareRecord(record.type, record.bytes);
        for (std::size_t i = 0; i < count; ++i) {
            SensorSample sample = script.samples.at(0);
            const auto back = static_cast<std::int32_t>((count - 1 - i) / 5);
            sample.cpuTemperature = sample.cpuTemperature - back;
            sample.graphicsTemperature = sample.graphicsTemperature - back;
            sample.diskTemperature = sample.diskTemperature - back;
            sample.boardTemperature = sample.boardTemperature - back;
            sample.cpuFan = sample.cpuFan - back * 20;
            m_stores.StoreHardwareRecord(3, EncodeRecord(sample));
        }
    }

    TFrameTemperature::Context Context() {
        TFrameTemperature::Context context;
        context.stores = &m_stores;
        context.loop = &m_loop;
        context.warnings = &m_warnings;
        context.settings.settingsFile = m_folder / "Kestrix.set";
        context.totalPhysicalMemoryMegabytes = 32768;
        context.openTemperatureOptions = [this](const std::function<void()>& closed) {
            ++m_optionsOpened;
            SettingsStore(SettingsIn(m_folder / "Kestrix.set"))
                .WriteBool(SettingId::WarnningWhenTempHigher, m_optionsLeaveSwitchOn);
            closed();
        };
        context.optimizeMemory = [this] { ++m_optimized; };
        return context;
    }

    static void Save(QWidget& widget, const char* name) {
        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            widget.grab().save(QString::fromUtf8(folder) + "/" + name);
        }
    }

    static QColor PixelAt(const QImage& image, ChartPoint point) { return image.pixelColor(point.x, point.y); }

    test::TempDir m_folder;
    platform::MessageLoop m_loop;
    HardwareStores m_stores{m_loop};
    TemperatureWarnings m_warnings;
    int m_optionsOpened = 0;
    bool m_optionsLeaveSwitchOn = true;
    int m_optimized = 0;
};

TEST_F(TFrameTemperatureGui, DrawsTheHotMachinesHistory) {
    FillHot(kSensorHistoryLength);
    TFrameTemperature page(Context());
    page.resize(800, 440);

    // Five series (no battery on the desktop), each over the whole five minutes.
    const auto& lines = page.ChartLines();
    ASSERT_EQ(lines.size(), 5U);
    for (const ChartLine& line : lines) {
        ASSERT_EQ(line.points.size(), kSensorHistoryLength);
        EXPECT_EQ(line.points.back().x, 6);
    }
    // The newest CPU point (96 ℃) sits at y = 202 − 160, drawn in the CPU colour.
    const ChartLine& cpu = lines[0];
    EXPECT_EQ(cpu.series, ChartSeries::Cpu);
    EXPECT_EQ(cpu.points[1], (ChartPoint{477, 42}));
    EXPECT_EQ(PixelAt(page.ChartPicture(), cpu.points[1]), FromWindowsColour(1844415));
    EXPECT_NE(PixelAt(TemperatureChartBackground(), cpu.points[1]), FromWindowsColour(1844415));
    EXPECT_EQ(QImage(":/skin/TEMPERATURE_BACK.png").size(), QSize(kChartWidth, kChartHeight)) << "the skin's picture";

    // Three sensors above their thresholds (the board at 55 is below 75).
    bool sentenceShown = false;
    for (auto* label : page.findChildren<QLabel*>()) {
        sentenceShown |= label->text() == QString::fromUtf8("发现多个硬件温度过高，请检查散热器或风扇是否正常！");
    }
    EXPECT_TRUE(sentenceShown);
    EXPECT_EQ(page.Panels(), (PanelVisibility{true, true, true, true, false, true}));

    // The gauges: the processor at 100 %, 85 % of 32 GB in use.
    const auto gauges = page.findChildren<TLoadGauge*>();
    ASSERT_EQ(gauges.size(), 2);
    EXPECT_EQ(gauges[0]->Gauge(), (LoadGauge{20, 1, "100%"}));
    EXPECT_EQ(gauges[1]->Gauge().text, "27.2 GB");
    Save(page, "temperature-hot.png");

    // The legend, collapsed and then expanded with the run's statistics.
    TTemperatureLegend* legend = page.Legend();
    ASSERT_EQ(legend->Rows().size(), 5U);
    EXPECT_EQ(legend->width(), 102);
    EXPECT_EQ(legend->height(), 5 * TTemperatureLegend::kRowHeight);
    auto* button = page.findChild<QPushButton*>("btnTemperatureShow");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(legend->Expanded());
    EXPECT_EQ(legend->width(), 390);
    EXPECT_EQ(legend->Rows()[0].maximum, "最高:96℃");
    EXPECT_EQ(legend->Rows()[0].minimum, "最低:84℃");
    Save(page, "temperature-legend.png");
    button->click();
    EXPECT_EQ(legend->width(), 102);
}

// A day of history in the store: the processor at 50 ℃ rising to 80 ℃ over the last hour, the
// other parts steady; the program was not running between 6 and 3 hours ago.
TEST_F(TFrameTemperatureGui, LongerRangesDrawTheHistoryWithItsStatisticsAndExportIt) {
    constexpr std::int64_t kNow = 1'800'000'000'000;
    constexpr std::int64_t kHour = 3'600'000;
    std::string error;
    HistoryStore::Options options;
    options.file = m_folder / "History.db";
    auto history = HistoryStore::Open(options, error);
    ASSERT_TRUE(history) << error;
    std::vector<HistorySample> samples;
    for (std::int64_t t = kNow - 24 * kHour; t <= kNow; t += 60'000) {
        if (t > kNow - 6 * kHour && t < kNow - 3 * kHour) continue;
        const auto cpu = t < kNow - kHour ? 50 : 50 + static_cast<std::int32_t>((t - (kNow - kHour)) * 30 / kHour);
        for (const HistorySensor sensor : kHistorySensors) {
            const std::int32_t value = sensor == HistorySensor::Cpu ? cpu : sensor == HistorySensor::Fan ? 1200 : 40;
            samples.push_back({t, sensor, value});
        }
    }
    history->Append(samples);
    history->Flush();

    FillHot(kSensorHistoryLength);
    TFrameTemperature::Context context = Context();
    context.history = history.get();
    context.wallClockMs = [] { return kNow; };
    const auto exported = m_folder / "export.csv";
    std::string suggested;
    context.chooseExportFile = [&](const std::string& name, const std::function<void(const std::string&)>& chosen) {
        suggested = name;
        chosen(exported.string());
    };
    TFrameTemperature page(std::move(context));
    page.resize(800, 440);
    const std::size_t liveLines = page.ChartLines().size();

    // 24 hours: every series drawn from the history, each line broken at the gap.
    page.findChild<QPushButton*>("btnRange2")->click();
    ASSERT_EQ(page.Range(), ChartRange::Day);
    EXPECT_EQ(page.ChartLines().size(), 2 * liveLines);
    const ChartLine& cpu = page.ChartLines().front();
    EXPECT_EQ(cpu.series, ChartSeries::Cpu);
    EXPECT_EQ(cpu.points.front().x, 6) << "a day ago at the left edge";
    page.findChild<QPushButton*>("btnTemperatureShow")->click();
    const auto& rows = page.Legend()->Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].maximum, "最高:79℃") << "by minute rows: the minute under way has none yet";
    EXPECT_EQ(rows[0].minimum, "最低:50℃");
    Save(page, "temperature-24h.png");

    // The hour: the rise alone.
    page.findChild<QPushButton*>("btnRange1")->click();
    EXPECT_EQ(page.Legend()->Rows()[0].minimum, "最低:50℃");
    EXPECT_EQ(page.Legend()->Rows()[0].average, "平均:65℃");
    Save(page, "temperature-1h.png");

    // The export: the shown range, by minute, with a header line.
    page.findChild<QPushButton*>("btnExportCsv")->click();
    EXPECT_EQ(suggested.rfind("Tessel温度记录-1小时-", 0), 0u) << suggested;
    const std::string csv = test::ReadFile(exported);
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF时间,CPU温度(℃),", 0), 0u) << csv.substr(0, 80);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 61) << "a header and the hour's 61 minutes";

    // Back to the live five minutes: the snapshot's chart again.
    page.findChild<QPushButton*>("btnRange0")->click();
    EXPECT_EQ(page.ChartLines().size(), liveLines);
    EXPECT_EQ(page.ChartLines().front().points.size(), kSensorHistoryLength);
}

TEST_F(TFrameTemperatureGui, RefreshMessageRedrawsAndBringsUpNewSensors) {
    FillHot(3);
    // The fan has gone quiet before the page opens: no fan panel, no fan row.
    SensorSample noFan{};
    noFan.cpuTemperature = 70;
    noFan.cpuFan = -1;
    m_stores.StoreHardwareRecord(3, EncodeRecord(noFan));
    TFrameTemperature page(Context());
    m_stores.SetTemperaturePage(page.Handle());
    EXPECT_FALSE(page.Panels()[static_cast<std::size_t>(SensorPanel::Fan)]);
    EXPECT_EQ(page.Legend()->Rows().size(), 1U);
    ASSERT_EQ(page.ChartLines().size(), 1U);
    EXPECT_EQ(page.ChartLines()[0].points.size(), 4U);

    SensorSample sample{};
    sample.cpuTemperature = 81;
    sample.cpuFan = 1800;
    m_stores.StoreHardwareRecord(3, EncodeRecord(sample));  // posts the refresh
    EXPECT_EQ(page.ChartLines()[0].points.size(), 4U) << "nothing before the message is delivered";
    m_loop.Pump();
    EXPECT_TRUE(page.Panels()[static_cast<std::size_t>(SensorPanel::Fan)]);
    ASSERT_EQ(page.Legend()->Rows().size(), 2U);
    EXPECT_EQ(page.Legend()->Rows()[1].series, ChartSeries::Fan);
    ASSERT_EQ(page.ChartLines().size(), 2U);
    EXPECT_EQ(page.ChartLines()[0].points.size(), 5U);
    EXPECT_EQ(page.ChartLines()[0].points[0], (ChartPoint{484, 67}));  // 81 ℃
    bool single = false;
    for (auto* label : page.findChildren<QLabel*>()) {
        single |= label->text() == QString::fromUtf8("CPU温度过高，请检查散热器或风扇是否正常！");
    }
    EXPECT_TRUE(single);
}

TEST_F(TFrameTemperatureGui, LoadsBetweenSamplesRedrawTheGaugesAlone) {
    FillHot(3);
    TFrameTemperature page(Context());
    m_stores.SetTemperaturePage(page.Handle());
    const auto gauges = page.findChildren<TLoadGauge*>();
    ASSERT_EQ(gauges.size(), 2);
    const qint64 chart = page.ChartPicture().cacheKey();

    // A load update changes the loads only, then asks for the refresh.
    m_stores.SetLoadUpdatesWanted(true);
    LoadUpdate loads{};
    loads.cpuUsage = 37;
    loads.memoryLoad = 12;
    ASSERT_EQ(m_stores.StoreHardwareRecord(static_cast<std::int32_t>(RecordType::LoadUpdate), StructBytes(loads)),
              StoreOutcome::Accepted);
    m_loop.Pump();
    EXPECT_EQ(gauges[0]->Gauge(), CpuLoadGauge(37));
    EXPECT_EQ(gauges[1]->Gauge(), MemoryLoadGauge(12, 32768));
    EXPECT_EQ(page.ChartPicture().cacheKey(), chart) << "the same history is not painted again";

    // A sample, even one with the same values, moves the history: the chart is drawn again.
    FillHot(1);
    m_loop.Pump();
    EXPECT_NE(page.ChartPicture().cacheKey(), chart);
    EXPECT_EQ(page.ChartLines()[0].points.size(), 4U);
}

TEST_F(TFrameTemperatureGui, WithoutSensorsOnlyTheBackgroundShows) {
    // No sensor at all when the page opens: neither chart lines, legend nor legend button, even
    // with a history.
    SensorSample none{};
    none.cpuTemperature = none.graphicsTemperature = none.diskTemperature = none.boardTemperature = -1;
    none.cpuFan = -1;
    ASSERT_EQ(m_stores.StoreHardwareRecord(static_cast<std::int32_t>(RecordType::SensorSample), StructBytes(none)),
              StoreOutcome::Accepted);
    ASSERT_EQ(m_stores.Snapshot()->history.size(), 1U);
    {
        TFrameTemperature page(Context());
        EXPECT_TRUE(page.ChartLines().empty());
        EXPECT_EQ(page.ChartPicture(), TemperatureChartBackground());
        EXPECT_FALSE(page.findChild<QPushButton*>("btnTemperatureShow")->isVisibleTo(&page));
        EXPECT_FALSE(page.Legend()->isVisibleTo(&page));
        // Without a way to start the stress program its button stays disabled.
        EXPECT_FALSE(page.findChild<QPushButton*>("btnStressTest")->isEnabled());
    }

    // Before the first sample the temperatures read 0: panels stand, but no series is drawn.
    HardwareStores fresh(m_loop);
    TFrameTemperature::Context context = Context();
    context.stores = &fresh;
    TFrameTemperature page(std::move(context));
    EXPECT_EQ(page.Panels(), (PanelVisibility{true, true, true, true, false, false}));
    EXPECT_TRUE(page.ChartLines().empty());
    EXPECT_EQ(page.ChartPicture(), TemperatureChartBackground());
    EXPECT_FALSE(page.Legend()->isVisibleTo(&page));
}

TEST_F(TFrameTemperatureGui, WarningSwitchIsStoredAndFollowsTheOptions) {
    FillHot(1);
    TFrameTemperature page(Context());
    auto* box = page.findChild<QCheckBox*>("chkWarning");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(m_warnings.WarningSwitch());
    SettingsStore settings(SettingsIn(m_folder / "Kestrix.set"));
    EXPECT_FALSE(settings.ReadBool(SettingId::WarnningWhenTempHigher));

    // "设置" opens the options; what they leave in the settings is shown afterwards.
    emit page.findChild<TLinkLabel*>("lblWarningSettings")->clicked();
    EXPECT_EQ(m_optionsOpened, 1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(m_warnings.WarningSwitch());

    emit page.findChild<TLinkLabel*>("lblMemoryOptimize")->clicked();
    EXPECT_EQ(m_optimized, 1);
}

// The stress test's button with a program folder holding the stress program's files; the
// explanation and the starts are the test's.
class StressButtonGui : public TFrameTemperatureGui {
protected:
    TFrameTemperature::Context StressContext() {
        for (const char* name : {"Display3D.exe", "D3DX81ab.dll", "Light.png"}) std::ofstream(m_program / name) << name;
        TFrameTemperature::Context context = Context();
        StressTestSteps& stress = context.stressTest;
        stress.programFolder = m_program.Path();
        stress.running = [this] { return m_running; };
        stress.confirm = [this] {
            ++m_asked;
            return m_ok;
        };
        stress.checkCompanionFile = [](const std::filesystem::path&) { return true; };
        stress.start = [this](const std::filesystem::path& program, const std::string& parameter) {
            auto* button = m_page ? m_page->findChild<QPushButton*>("btnStressTest") : nullptr;
            m_starts.push_back(program.filename().string() + " " + parameter +
                               (button && !button->isEnabled() ? " (button held)" : ""));
            return true;
        };
        return context;
    }

    test::TempDir m_program;
    TFrameTemperature* m_page = nullptr;
    bool m_running = false;
    bool m_ok = false;
    int m_asked = 0;
    std::vector<std::string> m_starts;
};

TEST_F(StressButtonGui, CancelStartsNothingOkCapturesTheWindowAndStartsBothHalves) {
    FillHot(3);
    TFrameTemperature page(StressContext());
    m_page = &page;
    page.resize(800, 440);
    auto* button = page.findChild<QPushButton*>("btnStressTest");
    ASSERT_TRUE(button->isEnabled());
    const std::filesystem::path capture = m_program / "Tessel.bmp";

    // The explanation is on by default; cancelled, nothing is captured or started.
    button->click();
    EXPECT_EQ(m_asked, 1);
    EXPECT_FALSE(std::filesystem::exists(capture));
    EXPECT_TRUE(m_starts.empty());

    m_ok = true;
    button->click();
    EXPECT_EQ(m_asked, 2);
    EXPECT_EQ(m_starts, (std::vector<std::string>{"Display3D.exe 1 (button held)", "Display3D.exe 2 (button held)"}));
    EXPECT_TRUE(button->isEnabled()) << "the button comes back after the starts";
    // A real bitmap of the whole window.
    std::ifstream file(capture, std::ios::binary);
    char magic[2] = {};
    file.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
    const QImage captured(QString::fromStdString(capture.string()), "BMP");
    EXPECT_EQ(captured.size(), page.window()->size());
    Save(page, "temperature-stress-button.png");

    // While a stress test runs a click does nothing.
    m_running = true;
    button->click();
    EXPECT_EQ(m_asked, 2);
    EXPECT_EQ(m_starts.size(), 2U);
}

TEST_F(StressButtonGui, WithTheNoticeOffItStartsWithoutAsking) {
    SettingsStore(SettingsIn(m_folder / "Kestrix.set")).WriteBool(SettingId::TempNotice, false);
    TFrameTemperature page(StressContext());
    page.findChild<QPushButton*>("btnStressTest")->click();
    EXPECT_EQ(m_asked, 0);
    EXPECT_EQ(m_starts, (std::vector<std::string>{"Display3D.exe 1", "Display3D.exe 2"}));
    EXPECT_TRUE(std::filesystem::exists(m_program / "Tessel.bmp"));
}

}  // namespace
}  // namespace tessel
