/*
 * Builds the performance page: four tabs over a stack of panels (benchmark, phone, tools, disk
 * check). BenchmarkRun drives the benchmark panel through its hooks. Refresh reads the run's View
 * and redraws the panel, and Describe rewrites one sub-score row. Score reports and rank data pass
 * through BenchmarkRanking. The ranking is made after the run because it needs the run's window
 * handle, so the callbacks check m_ranking for null until then. The phone and disk-check panels
 * lock the sibling tabs through wrapped callbacks. The destructor tears parts down so that workers
 * end while the widgets they post to still exist.
 */
#include "benchmark/gui/TFramePerformance.h"

#include <utility>

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include "benchmark/StressTestProcesses.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "tools/gui/TFormLCDColorTest.h"
#include "tools/gui/TFormTest.h"
#include "ui/DialogParts.h"
#include "ui/QtText.h"
#include "ui/TKXBaseControl.h"
#include "ui/TKXSwitchButton.h"

namespace tessel {
namespace {

constexpr int kPageWidth = 800;
constexpr int kTabTop = 6;
constexpr int kTabWidth = 112;
constexpr int kTabHeight = 30;
// Panels begin directly under the tab strip, at 6 + 30 = 36.
constexpr int kPanelTop = kTabTop + kTabHeight;
constexpr int kDigitWidth = 28;
constexpr int kDigitHeight = 44;
constexpr int kAnimationFrames = 8;
constexpr std::chrono::milliseconds kAnimationStep{120};

const char* const kDeepText = "#234374";
const char* const kGreyText = "#9AA4AF";
const char* const kAccentText = "#E08A10";
const char* const kLinkText = "#2F6DB5";

// A disabled link is plain grey text that cannot be clicked. The text is escaped in both forms
// because the labels render HTML.
QString Link(const char* target, std::string_view text, bool enabled) {
    if (!enabled) return QString("<span style='color:%1'>%2</span>").arg(kGreyText, Text(text).toHtmlEscaped());
    return QString("<a href='%1' style='color:%2'>%3</a>").arg(target, kLinkText, Text(text).toHtmlEscaped());
}

// Loads the skin picture ":/skin/<name>.png" from the program's resources.
QPixmap Skin(const std::string& name) {
    return {":/skin/" + QString::fromStdString(name) + ".png"};
}

// The position in these arrays is the Tab value and also the panel index, so the panels are added
// to the stack in this same order.
constexpr std::array<const char*, 4> kTabCaptions = {"电脑性能测试", "手机性能测试", "硬件测试工具", "磁盘检测工具"};
constexpr std::array<const char*, 4> kTabNames = {"TabPerformance", "TabPhoneToolClick", "TabPerformanceTool",
                                                  "TabDiskCheck"};
constexpr std::array<const char*, 4> kRowTitles = {"处理器(CPU)", "显卡(3D)", "内存", "硬盘"};

}  // namespace

TFramePerformance::TFramePerformance(Context context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)) {
    // Each companion library file is checked before the loader is made.
    if (m_context.checkCompanionFile) {
        for (std::string_view name : {kNBenchLibraryName, kGraphicsLibraryName, kCheckedOnlyLibraryName}) {
            m_context.checkCompanionFile(m_context.programFolder / std::string(name));
        }
    }
    // The owner's loader wins; otherwise the libraries are loaded from the program folder.
    m_libraries = std::make_unique<CompanionBenchmarkLibraries>(
        m_context.loadLibrary ? m_context.loadLibrary
                              : CompanionBenchmarkLibraries::FolderLoader(m_context.programFolder));

    BenchmarkRun::Context run = m_context.run;
    run.loop = m_context.loop;
    run.libraries = m_libraries.get();
    if (!run.findStressTests) {
        // By default only the stress tests started from this program's folder by the current user
        // are found.
        run.findStressTests = [folder = m_context.programFolder] {
            return FindOwnStressTests(folder, platform::CurrentUserId());
        };
    }
    // The reports and the rank data go through the ranking, made once the run's window exists.
    run.sendScoreReport = [this, outer = run.sendScoreReport](const ScoreReportRequest& request) {
        if (outer) outer(request);
        if (m_ranking) m_ranking->Report(request.scores, request.rankType, request.openRanking, request.environment);
    };
    if (!run.parseRankData) {
        // Before the ranking exists, no stored figures can be read and nothing is returned.
        run.parseRankData = [this](const std::string& text) -> std::optional<RankFigures> {
            return m_ranking ? m_ranking->StoredFigures(text) : std::nullopt;
        };
    }
    BenchmarkRun::Hooks hooks;
    hooks.refresh = [this] { Refresh(); };
    hooks.describe = [this](ScoreKind kind, const std::string& text) { Describe(kind, text); };
    // The graphics test is about to hold this thread: the page paints first, and a click on the
    // cancel button meanwhile still counts.
    hooks.runAfter = [this](std::chrono::milliseconds delay, std::function<void()> next) {
        // The timer is tied to this page, so the step never runs after the page is gone.
        QTimer::singleShot(delay, this, std::move(next));
    };

    setFixedSize(kPageWidth, 440);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xF4, 0xF8, 0xFC));
    setPalette(colours);

    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        auto* tab = new TKXSwitchButton(this);
        tab->setObjectName(kTabNames[i]);
        tab->SetResName(TKXSwitchButton::NormalOn, "perf_tab_normal");
        tab->SetResName(TKXSwitchButton::NormalOnHover, "perf_tab_hover");
        tab->SetResName(TKXSwitchButton::NormalDown, "perf_tab_down");
        tab->SetResName(TKXSwitchButton::Disabled, "perf_tab_disabled");
        tab->SetCaption(Text(kTabCaptions[i]));
        tab->SetFontColor(QColor(kDeepText));
        // Tabs stand 116 px apart, starting at 12: x = 12, 128, 244 and 360.
        tab->setGeometry(12 + static_cast<int>(i) * (kTabWidth + 4), kTabTop, kTabWidth, kTabHeight);
        connect(tab, &TKXSwitchButton::clicked, this, [this, i] {
            const auto clicked = static_cast<Tab>(i);
            // The ping counts a switch to the phone tab only when no benchmark or phone run is
            // busy. The same checks make SelectTab refuse the switch.
            if (m_context.usagePing && clicked == Tab::Phone && !m_run->State().running.load() && !PhoneRunning())
                m_context.usagePing("p_benchtab");
            SelectTab(clicked);
        });
        m_tabs[i] = tab;
    }
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet("color:#C9D8E8");
    rule->setGeometry(0, kPanelTop - 1, kPageWidth, 1);

    m_screenCapture = new QLabel(this);
    m_screenCapture->setObjectName("lblScreenCap");
    m_screenCapture->setGeometry(kPageWidth - 90, kTabTop + 8, 80, 18);
    m_screenCapture->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(m_screenCapture, &QLabel::linkActivated, this, [this] {
        if (m_context.captureMainWindow) m_context.captureMainWindow();
    });

    m_panels = new QStackedWidget(this);
    // The panels fill the rest of the 440 px page: 440 - 36 = 404 px.
    m_panels->setGeometry(0, kPanelTop, kPageWidth, height() - kPanelTop);
    auto* benchmark = new QWidget(m_panels);
    benchmark->setObjectName("pnlPerformance");
    BuildBenchmarkPanel(benchmark);
    m_panels->addWidget(benchmark);
    TFramePhoneBench::Context phone = m_context.phone;
    // The phone panel falls back to the page's comparison opener.
    if (!phone.openComparison) phone.openComparison = m_context.openComparison;
    // While the phone is measured, this page's other tabs are locked with the main window's navigation.
    phone.setRunning = [this, outer = m_context.phone.setRunning](bool running) {
        for (std::size_t i = 0; i < m_tabs.size(); ++i) {
            if (static_cast<Tab>(i) != Tab::Phone) m_tabs[i]->setEnabled(!running);
        }
        if (m_context.lockNavigation) m_context.lockNavigation(running);
        if (outer) outer(running);
    };
    m_phone = new TFramePhoneBench(std::move(phone), m_panels);
    m_panels->addWidget(m_phone);
    auto* tools = new QWidget(m_panels);
    tools->setObjectName("pnlTools");
    m_panels->addWidget(tools);
    BuildToolsPanel(tools);
    TFrmDiskCheck::Context diskCheck = m_context.diskCheck;
    // While a scan runs, this page's other tabs are locked with the main window's navigation.
    diskCheck.lockNavigation = [this, outer = m_context.diskCheck.lockNavigation](bool locked) {
        for (std::size_t i = 0; i < m_tabs.size(); ++i) {
            if (static_cast<Tab>(i) != Tab::Phone && static_cast<Tab>(i) != Tab::DiskCheck)
                m_tabs[i]->setEnabled(!locked);
        }
        if (outer) outer(locked);
    };
    m_diskCheck = new TFrmDiskCheck(std::move(diskCheck), m_panels);
    m_diskCheck->setObjectName("pnlDiskCheck");
    m_panels->addWidget(m_diskCheck);

    BenchmarkRanking::Context ranking = m_context.ranking;
    // The settings and roots are copied from run before run is moved into BenchmarkRun.
    ranking.settings = run.settings;
    ranking.sysRoot = run.sysRoot;
    ranking.procRoot = run.procRoot;
    ranking.loop = m_context.loop;
    m_run = std::make_unique<BenchmarkRun>(std::move(run), std::move(hooks));
    // The ranking needs the run's window handle, which is why the run is made first.
    ranking.page = m_run->Handle();
    m_ranking = std::make_unique<BenchmarkRanking>(std::move(ranking));
    // The box is set before it is connected, so the stored consent does not call SetConsent back.
    m_consent->setChecked(m_ranking->Consent());
    connect(m_consent, &QCheckBox::toggled, this, [this](bool checked) { SetConsent(checked); });
    SelectTab(Tab::Benchmark);
    Refresh();
    // After the first draw, a stored total with no rank yet is reported.
    m_run->ReportIfUnranked();
}

TFramePerformance::~TFramePerformance() {
    // Stopped first so no animation tick reaches the widgets during teardown.
    m_animation->stop();
    // A running scan stops and its worker is waited for.
    delete std::exchange(m_diskCheck, nullptr);
    delete std::exchange(m_phone, nullptr);
    m_ranking.reset();  // rank-data readers are cancelled before the window they post to goes
    m_run.reset();      // cancels and waits for a worker while the widgets still exist
}

void TFramePerformance::BuildBenchmarkPanel(QWidget* panel) {
    panel->setAutoFillBackground(true);
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, Qt::white);
    panel->setPalette(colours);

    m_medal = new QLabel(panel);
    m_medal->setObjectName("imgMedal");
    m_medal->setGeometry(34, 18, 120, 120);
    m_medal->setCursor(Qt::PointingHandCursor);
    // A medal leads to the ranking; before there is one, the picture opens the comparison.
    OnClick(m_medal, [this] {
        // The medal does nothing during a run.
        if (m_run->State().running.load()) return;
        const BenchmarkView view = m_run->View();
        // The ranking opens only for a scored page that has a graphics score.
        if (view.mode == BenchmarkPageMode::Scored && !view.lacksGraphics) {
            ViewRanking();
        } else if (m_context.openComparison) {
            m_context.openComparison();
        }
    });
    m_animation = new QTimer(this);
    m_animation->setInterval(kAnimationStep);
    connect(m_animation, &QTimer::timeout, this, [this] { AdvanceAnimation(); });

    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(16);
    m_title = new QLabel(panel);
    m_title->setObjectName("lblTitle");
    m_title->setFont(titleFont);
    m_title->setStyleSheet(QString("color:%1").arg(kDeepText));
    m_title->setGeometry(176, 22, 460, 24);

    m_total = new QLabel(panel);
    m_total->setObjectName("imgTotal");
    m_total->setGeometry(176, 50, 10 * kDigitWidth, kDigitHeight);

    m_description = new QLabel(panel);
    m_description->setObjectName("lblDescription");
    m_description->setWordWrap(true);
    m_description->setGeometry(176, 54, 460, 40);
    m_description->setStyleSheet("color:#4A5A6E");
    connect(m_description, &QLabel::linkActivated, this, [this] {
        // The description's link starts a run only while the view enables it.
        if (m_run->View().linkEnabled) m_run->Start();
    });

    m_medalLine = new QLabel(panel);
    m_medalLine->setObjectName("lblMedal");
    m_medalLine->setGeometry(176, 100, 460, 20);
    connect(m_medalLine, &QLabel::linkActivated, this, [this] { ViewRanking(); });
    m_percentLine = new QLabel(panel);
    m_percentLine->setObjectName("lblPercent");
    m_percentLine->setGeometry(176, 122, 560, 20);

    m_consent = new QCheckBox(QString::fromUtf8("同意上传本机的测试得分和主要硬件信息，用于电脑性能排名"), panel);
    m_consent->setObjectName("chkScoreConsent");
    m_consent->setStyleSheet("color:#4A5A6E");
    m_consent->setGeometry(34, 378, 600, 22);

    auto makeButton = [panel](const char* name) {
        auto* button = new TKXStandardButton(panel);
        button->setObjectName(name);
        button->SetImageModel(ui::ImageModel::VerticalModel, 4);
        button->SetPicture(QImage(":/skin/bench_button.png"));
        // All three buttons share one spot. Refresh shows only the ones the view asks for.
        button->move(652, 34);
        button->setCursor(Qt::PointingHandCursor);
        QPalette text = button->palette();
        text.setColor(QPalette::WindowText, Qt::white);
        button->setPalette(text);
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
        return button;
    };
    m_bench = makeButton("btnBench");
    m_bench->SetCaption(QString::fromUtf8("开始测试"));
    m_reBench = makeButton("btnReBench");
    m_cancel = makeButton("btnCancel");
    connect(m_bench, &TKXStandardButton::clicked, this, [this] { m_run->Start(); });
    connect(m_reBench, &TKXStandardButton::clicked, this, [this] { m_run->Start(); });
    connect(m_cancel, &TKXStandardButton::clicked, this, [this] {
        // While the caption already shows the cancelling text, a further click does not cancel
        // again.
        if (m_run->View().cancelCaption != "正在取消") m_run->Cancel();
    });

    QFont rowFont = font();
    rowFont.setBold(true);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // Rows are 58 px apart from 160: tops at 160, 218, 276 and 334.
        const int top = 160 + static_cast<int>(i) * 58;
        auto* line = new QFrame(panel);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet("color:#E3EBF3");
        line->setGeometry(24, top - 8, kPageWidth - 48, 1);
        SubScoreRow& row = m_rows[i];
        row.title = new QLabel(Text(kRowTitles[i]), panel);
        row.title->setFont(rowFont);
        row.title->setGeometry(34, top + 8, 110, 24);
        row.badge = new QLabel(panel);
        row.badge->setObjectName(QString("imgBadge%1").arg(i));
        row.badge->setGeometry(150, top + 9, 76, 22);
        // The row index is used as the ScoreKind, so the rows follow that enum's order.
        row.description = new QLabel(Text(DefaultDescription(static_cast<ScoreKind>(i))), panel);
        row.description->setObjectName(QString("lblSubScore%1").arg(i));
        row.description->setStyleSheet("color:#4A5A6E");
        row.description->setGeometry(246, top + 8, 520, 24);
    }
}

void TFramePerformance::BuildToolsPanel(QWidget* panel) {
    struct Tool {
        const char* name;
        const char* caption;
        const char* description;
        bool colour;
    };
    constexpr Tool kTools[] = {
        {"btnColorTest", "屏幕质量测试", "用四种颜色由深到浅的文字测试显示器的表现，给显示器评出等级。", true},
        {"btnLCDTest", "液晶坏点测试", "用纯色依次填满屏幕，检查液晶屏上有没有坏点和亮点。", false},
    };
    int top = 40;
    for (const Tool& tool : kTools) {
        auto* button = new QPushButton(QString::fromUtf8(tool.caption), panel);
        button->setObjectName(tool.name);
        button->setGeometry(60, top, 140, 32);
        auto* description = new QLabel(QString::fromUtf8(tool.description), panel);
        description->setStyleSheet("color:#4A5A6E");
        description->setGeometry(220, top + 4, 520, 24);
        // The flag picks the colour test form or the pixel test form.
        connect(button, &QPushButton::clicked, this, [this, colour = tool.colour] { RunScreenTest(colour); });
        top += 56;
    }
}

void TFramePerformance::RunScreenTest(bool colour) {
    const BenchmarkRun::Context& run = m_context.run;
    const std::vector<int> stress = run.findStressTests
                                        ? run.findStressTests()
                                        : FindOwnStressTests(m_context.programFolder, platform::CurrentUserId());
    // The question is asked only when stress tests were found and the owner can ask. Answering yes
    // ends every one of them.
    if (!stress.empty() && run.askQuestion &&
        run.askQuestion(colour
                            ? "检测到正在进行温度压力测试。温度压力测试会影响显示器质量测试，是否结束温度压力测试？"
                            : "检测到正在进行温度压力测试。温度压力测试会影响显示器坏点测试，是否结束温度压力测试？")) {
        for (const int pid : stress) {
            if (run.endStressTest) {
                run.endStressTest(pid);
            } else {
                // Without the owner's ender, the process is terminated by its id.
                platform::TerminateProcess(pid);
            }
        }
    }
    // Phase 2 is reported while a screen test form exists, and phase 1 when the form object is
    // destroyed.
    if (m_context.screenTestPhase) m_context.screenTestPhase(2);
    QWidget* form = colour ? static_cast<QWidget*>(new TFormLCDColorTest(this)) : new TFormTest(this);
    form->setWindowModality(Qt::ApplicationModal);
    connect(form, &QObject::destroyed, this, [this] {
        if (m_context.screenTestPhase) m_context.screenTestPhase(1);
    });
    form->showFullScreen();
    form->activateWindow();
    form->setFocus();
}

void TFramePerformance::SelectTab(Tab tab) {
    // Tab changes are refused while the benchmark, a disk scan or a phone run is busy.
    if (m_run && m_run->State().running.load()) return;
    if (m_diskCheck != nullptr && m_diskCheck->Scanning()) return;
    if (PhoneRunning()) return;
    m_currentTab = tab;
    // The disk list is filled on the first visit to that tab.
    if (tab == Tab::DiskCheck && m_diskCheck != nullptr) m_diskCheck->FillListIfEmpty();
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        // A disabled tab keeps its disabled look.
        if (m_tabs[i]->State() == TKXSwitchButton::Disabled) continue;
        m_tabs[i]->SetState(static_cast<Tab>(i) == tab ? TKXSwitchButton::NormalDown : TKXSwitchButton::NormalOn);
    }
    // The panel index is the tab value, following the order of the arrays above.
    m_panels->setCurrentIndex(static_cast<int>(tab));
}

void TFramePerformance::Refresh() {
    const BenchmarkView view = m_run->View();
    m_title->setText(Text(view.title));

    const bool scored = view.mode == BenchmarkPageMode::Scored;
    m_total->setVisible(view.totalVisible);
    // The "total" property holds the total only on a scored page and 0 otherwise.
    if (view.totalVisible) ShowTotal(view.totalDigits);
    m_total->setProperty("total", scored ? m_run->Scores().total : 0);
    m_description->setVisible(!scored);
    QString description = Text(view.description).toHtmlEscaped();
    // The re-test link is added after the text, greyed while it is disabled.
    if (view.linkVisible) description += Link("rebench", "重新测试", view.linkEnabled);
    m_description->setText(description);

    if (view.animationVisible) {
        // The timer is started only once. Stepping at once makes every refresh move the picture.
        if (!m_animation->isActive()) m_animation->start();
        AdvanceAnimation();
    } else {
        m_animation->stop();
        // A medal that is not visible clears the picture through the empty name.
        ShowMedalPicture(view.medalVisible ? view.medalImage : std::string());
    }

    m_medalLine->setVisible(view.medalLineVisible);
    // The percent line also carries the note shown when the graphics score is missing.
    m_percentLine->setVisible(view.medalLineVisible || view.lacksGraphics);
    if (view.lacksGraphics) {
        m_percentLine->setText(
            QString("<span style='color:%1'>%2</span>").arg(kAccentText, Text(view.note).toHtmlEscaped()));
    } else if (view.medalLineVisible) {
        m_medalLine->setText(
            QString("<span style='color:%1'>%2</span>&nbsp;&nbsp;%3")
                .arg(kDeepText, Text(view.medalLine).toHtmlEscaped(), Link("rank", "查看综合性能排行榜", true)));
        m_percentLine->setText(QString("%1<b style='color:%2'>%3</b>%4")
                                   .arg(Text(view.sentence).toHtmlEscaped(), kAccentText, Text(view.percentText),
                                        QString::fromUtf8(" 人的电脑。")));
    }

    m_bench->setVisible(view.benchVisible);
    m_reBench->setVisible(view.reBenchVisible);
    m_reBench->SetCaption(Text(view.reBenchCaption));
    m_cancel->setVisible(view.cancelVisible);
    m_cancel->SetCaption(Text(view.cancelCaption));
    m_cancel->setEnabled(view.cancelEnabled);

    QFont badgeFont = font();
    badgeFont.setBold(true);
    // One pixel above the page font. When that font is sized in points, pixelSize is not positive,
    // and 13 px is used instead.
    badgeFont.setPixelSize(badgeFont.pixelSize() > 0 ? badgeFont.pixelSize() + 1 : 13);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const BadgeView& badge = view.badges[i];
        SubScoreRow& row = m_rows[i];
        row.title->setStyleSheet(QString("color:%1").arg(badge.titleGrey ? kGreyText : kDeepText));
        row.badge->setVisible(badge.visible);
        row.badge->setProperty("badgeText", Text(badge.badge.text));
        row.badge->setProperty("picture", Text(badge.badge.background));
        // A hidden badge keeps its properties but is not repainted.
        if (!badge.visible) continue;
        // Text is drawn on a copy of the skin picture. The painter is ended before the picture is
        // handed to the label.
        QPixmap picture = Skin(badge.badge.background);
        QPainter painter(&picture);
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(picture.rect(), Qt::AlignCenter | Qt::TextSingleLine, Text(badge.badge.text));
        painter.end();
        row.badge->setPixmap(picture);
    }

    // The navigation lock: this page's tabs and screenshot link, and the main window's navigation.
    m_screenCapture->setText(Link("capture", "保存截屏", !view.navigationLocked));
    m_screenCapture->setEnabled(!view.navigationLocked);
    // The owner hears only changes of the lock, not every refresh.
    if (view.navigationLocked != m_navigationLocked) {
        m_navigationLocked = view.navigationLocked;
        if (m_context.lockNavigation) m_context.lockNavigation(m_navigationLocked);
    }
    update();
}

void TFramePerformance::Describe(ScoreKind kind, const std::string& text) {
    m_rows[static_cast<std::size_t>(kind)].description->setText(Text(text));
}

void TFramePerformance::ShowTotal(const std::vector<int>& digits) {
    // The digits stand on a transparent strip, so the page's background shows between them.
    QPixmap strip(static_cast<int>(digits.size()) * kDigitWidth, kDigitHeight);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    int x = 0;
    for (int digit : digits) {
        // Each entry picks the picture "digitN", so entries are expected to be single digits 0 to
        // 9.
        painter.drawPixmap(x, 0, Skin("digit" + std::to_string(digit)));
        x += kDigitWidth;
    }
    painter.end();
    m_total->setPixmap(strip);
    // The label is resized to the strip, which grows and shrinks with the number of digits.
    m_total->resize(strip.size());
}

void TFramePerformance::ShowMedalPicture(const std::string& name) {
    m_medal->setProperty("picture", QString::fromStdString(name));
    // An empty name clears the picture.
    m_medal->setPixmap(name.empty() ? QPixmap() : Skin(name));
}

void TFramePerformance::ViewRanking() {
    if (m_run->State().running.load()) return;
    // Without consent nothing is reported or opened; only the message is shown.
    if (!m_ranking->Consent()) {
        if (m_context.run.showMessage) m_context.run.showMessage("请先勾选同意上传测试得分，才能查看综合性能排行榜。");
        return;
    }
    // The ranking page opens only when the report was accepted.
    if (m_run->ReportScores(true) && m_context.openRanking) m_context.openRanking();
}

void TFramePerformance::Agree() {
    // Checking the box emits toggled, so SetConsent runs as it does for a user's click.
    m_consent->setChecked(true);
}

void TFramePerformance::SetConsent(bool consent) {
    // Setting the same consent again does nothing, so no repeated report is made.
    if (consent == m_ranking->Consent()) return;
    m_ranking->SetConsent(consent);
    // Agreeing fetches the rank of a stored total; withdrawing goes back to the built-in table.
    if (consent) m_run->ReportIfUnranked();
    Refresh();
}

void TFramePerformance::AdvanceAnimation() {
    // The frame cycles 0 to 7. Starting from 0, the first picture shown is "benching1".
    m_animationFrame = (m_animationFrame + 1) % kAnimationFrames;
    ShowMedalPicture("benching" + std::to_string(m_animationFrame));
}

}  // namespace tessel
