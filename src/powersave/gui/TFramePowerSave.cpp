/*
 * The page builds its whole layout once in the constructor and afterwards keeps its widgets in
 * step with the PowerSaveStatus shared through the link. User actions (slider, start button,
 * settings links, away mode) and messages that reach the page's own platform window through
 * WndProc all end in the Refresh* methods. RefreshMode draws the mode title and the two bars,
 * RefreshTotals the energy and money figures, and RefreshStatePanel the panels, slider, colours
 * and title highlight. Each action updates the status first and then refreshes, because every
 * refresh reads the status again rather than taking values as arguments.
 */
#include "powersave/gui/TFramePowerSave.h"

#include <cstring>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "base/Log.h"
#include "platform/WindowDirectory.h"
#include "powersave/MessageSender.h"
#include "powersave/PowerSavePageModel.h"
#include "powersave/gui/TFrmConfirmAwayMode.h"
#include "ui/TKXBaseControl.h"

namespace tessel {
namespace {

constexpr const char* kLitPicture = "POWERSAVE_PROGRESS_ENABLE";
constexpr const char* kDarkPicture = "POWERSAVE_PROGRESS_DISABLE";
const QColor kHighlight(0x2E, 0x9E, 0x3E);  // the chosen mode's title and the energy saved
// Used for the "not started" advice and, while power saving is on, for the money saved.
const QColor kMoney(0xE0, 0x7B, 0x00);
// The colour both totals fall back to while power saving is off.
const QColor kGrey(0x80, 0x80, 0x80);

// The mode rows, top to bottom as the slider's positions.
struct ModeText {
    const char* title;
    const char* description;
};
// Index i is slider position i: HighlightTitles compares the index with the position. Each "\r"
// inside a description becomes a line break through Text.
constexpr std::array<ModeText, 3> kModes{{
    {"全面节能",
     "全面硬件保护，只有使用电池或硬件温度较高时，才对系统速度有较小的影响，可大幅延长\r"
     "笔记本电脑使用时长或台式电脑寿命，同时也让电脑更加稳定。"},
    {"智能降温",
     "基本硬件保护，对系统速度没有影响，只有处理器、显卡等温度过高时才采取降温措施。推\r"
     "荐Vista、Windows 2008、Windows 7电脑温度过高的用户选用。"},
    {"关闭", "没有任何保护，让电脑始终工作在无过热保护的状态。"},
}};

// Parallel to kSettingNames and to the order of the texts in RefreshSettingLabels: wallpaper,
// screen saver, brightness, standby, display off.
constexpr std::array<const char*, 5> kSettingPictures{"POWERSAVE_SET_WALLPAPER", "POWERSAVE_SET_SCREENSAVER",
                                                      "POWERSAVE_SET_BRIGHTNESS", "POWERSAVE_SET_STANDBY",
                                                      "POWERSAVE_SET_DISPLAYOFF"};
constexpr std::array<const char*, 5> kSettingNames{"lblWallpaper", "lblScreenSaver", "lblBrightness", "lblStandby",
                                                   "lblDisplayOff"};

// Shown when the OS major version is below 6 and the slider stands on smart cooling.
constexpr std::string_view kSmartCoolingBeforeVista =
    "说明：“智能降温”目前暂时只有Vista/Windows2008/Windows7用户才能使用。";
constexpr std::string_view kOtherSaverAtStartTitle = "如果希望启动节能降温功能，请先退出Orvex省电助手！";
constexpr std::string_view kOtherSaverAtStartText =
    "Orvex省电助手与节能降温功能都接管了系统电源方案，为了避免引起冲突，您需要退出Orvex省电助手才可以启用节能降温功能"
    "。";
// What the user reads when the machine offers nothing the engine could change.
constexpr std::string_view kSchemeUnsupported =
    "本机不支持切换节能方案：系统没有提供可用的电源管理接口（电源配置服务、平台电源配置或处理器调频），"
    "节能降温没有开启。";
constexpr std::string_view kAwayModeUnsupported = "本机无法进入离开模式：系统没有提供关闭显示器或保持唤醒的接口。";
constexpr std::string_view kEngineMissing = "节能降温组件Kestrix_PowerSaveDll.dll无法加载，请重新下载安装。";
constexpr std::string_view kOtherSaverAwayMode = "Orvex省电专家正在运行，请使用省电专家的进入离开模式功能";

// Converts UTF-8 into a QString and turns every '\r' into '\n', so "…推\r荐…" shows as two lines in
// a label.
QString Text(std::string_view text) {
    QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    result.replace('\r', '\n');
    return result;
}

QLabel* NewLabel(std::string_view text, QWidget* parent, const char* name = nullptr) {
    auto* label = new QLabel(Text(text), parent);
    // Plain text, so no label text is parsed as rich text.
    label->setTextFormat(Qt::PlainText);
    if (name) label->setObjectName(name);
    return label;
}

// Works on a copy, so the widget's own font stays unchanged.
QFont Bold(QFont font) {
    font.setBold(true);
    return font;
}

void SetColour(QLabel* label, const QColor& colour) {
    // Replaces the label's whole style sheet, so any colour set earlier is dropped.
    label->setStyleSheet(QString("color: %1;").arg(colour.name()));
}

// A link-like text button: the settings link, the screenshot link and the five setting labels.
QPushButton* NewLink(const QString& text, QWidget* parent, const char* name) {
    auto* link = new QPushButton(text, parent);
    link->setObjectName(name);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(
        "QPushButton { border: none; text-align: left; color: #1F4E8C; padding: 1px; }"
        "QPushButton:hover { text-decoration: underline; }");
    return link;
}

}  // namespace

TFramePowerSave::TFramePowerSave(Context context, QWidget* parent) : QWidget(parent), m_context(std::move(context)) {
    // 1. The engine (initialised even while power saving is off) and the thread.
    TPowerSaveWrapper& wrapper = Wrapper();
    // The wrapper belongs to the link, so it is initialised only on the first call and reused
    // afterwards.
    if (!wrapper.Initialized()) wrapper.Initialize();
    m_context.link->Thread();

    // 2. Pictures and fixed texts.
    setObjectName("TFramePowerSave");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(12);

    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    m_startedPanel = new QWidget(this);
    m_startedPanel->setObjectName("pnlStarted");
    auto* started = new QVBoxLayout(m_startedPanel);
    started->setContentsMargins(0, 0, 0, 0);
    m_currentMode = new QLabel(m_startedPanel);
    m_currentMode->setObjectName("lblCurrentMode");
    m_currentMode->setFont(Bold(font()));
    started->addWidget(m_currentMode);
    started->addWidget(NewLabel("自动减少电脑耗电量，智能降低硬件温度，保护您的电脑硬件。", m_startedPanel));
    left->addWidget(m_startedPanel);

    m_notStartedPanel = new QWidget(this);
    m_notStartedPanel->setObjectName("pnlNotStarted");
    auto* notStarted = new QVBoxLayout(m_notStartedPanel);
    notStarted->setContentsMargins(0, 0, 0, 0);
    auto* advice = NewLabel("您尚未开启节能降温功能，建议开启！", m_notStartedPanel, "lblNotStarted");
    advice->setFont(Bold(font()));
    SetColour(advice, kMoney);
    notStarted->addWidget(advice);
    notStarted->addWidget(
        NewLabel("关闭自动节能降温不仅耗电，电脑硬件温度还可能过高，建议立即开启。", m_notStartedPanel));
    left->addWidget(m_notStartedPanel);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet("color: #C9D8E8;");
    left->addWidget(rule);

    auto* modes = new QGridLayout;
    modes->setHorizontalSpacing(12);
    modes->setVerticalSpacing(10);
    m_slider = new QSlider(Qt::Vertical, this);
    m_slider->setObjectName("trkBar1");
    // The two ends are the first and last mode positions, in the same order as kModes.
    m_slider->setRange(kPositionFullSaving, kPositionOff);
    // A click on the groove moves one mode at a time.
    m_slider->setPageStep(1);
    m_slider->setFixedWidth(24);
    m_slider->setStyleSheet(
        "QSlider::groove:vertical { background: #C9D8E8; width: 6px; border-radius: 3px; }"
        "QSlider::handle:vertical { background: #2F6DB5; border: 2px solid white; height: 14px; margin: 0 -6px;"
        " border-radius: 9px; }");
    m_slider->setInvertedAppearance(true);  // position 0 ("全面节能") at the top
    // Keys and the wheel follow the inverted appearance, so "up" moves towards position 0.
    m_slider->setInvertedControls(true);
    // The slider spans the three mode rows in column 0, and each row holds one title and its
    // description.
    modes->addWidget(m_slider, 0, 0, 3, 1);
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        auto* row = new QVBoxLayout;
        row->setSpacing(2);
        // Object names lblModeTitle0 to lblModeTitle2, one for each slider position.
        m_modeTitles[i] = NewLabel(kModes[i].title, this, ("lblModeTitle" + std::to_string(i)).c_str());
        m_modeTitles[i]->setFont(Bold(font()));
        row->addWidget(m_modeTitles[i]);
        auto* description = NewLabel(kModes[i].description, this);
        SetColour(description, QColor(0x50, 0x50, 0x50));
        row->addWidget(description);
        modes->addLayout(row, static_cast<int>(i), 1);
    }
    modes->setColumnStretch(1, 1);
    left->addLayout(modes);

    m_start = new TKXStandardButton(this);
    m_start->setObjectName("btnStartPowerSave");
    m_start->SetImageModel(ui::ImageModel::VerticalModel, 3);
    m_start->SetPicture(QImage(":/skin/POWERSAVE_START_SAVE.png"));
    m_start->SetCaption(QString::fromUtf8("立即开启"));
    // Stays hidden until the slider stands somewhere other than the current state (see
    // SliderMoved).
    m_start->setVisible(false);
    left->addWidget(m_start, 0, Qt::AlignLeft);

    // Tips about the machine come here later; the panel keeps their place.
    auto* tips = new QWidget(this);
    tips->setObjectName("pnlTips");
    left->addWidget(tips, 1);
    layout->addLayout(left, 1);

    auto* side = new QFrame(this);
    side->setObjectName("pnlSide");
    side->setFixedWidth(236);
    side->setStyleSheet("#pnlSide { background: #F4F8FC; border: 1px solid #C9D8E8; border-radius: 6px; }");
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(10, 8, 10, 8);
    sideLayout->setSpacing(4);
    auto* state = NewLabel("节能状态", side);
    state->setFont(Bold(font()));
    sideLayout->addWidget(state);
    // Adds a caption followed by six picture labels named prefix1 to prefix6, for example imgCPU1
    // to imgCPU6; their pixmaps are set later.
    auto addBar = [&](std::string_view caption, std::array<QLabel*, 6>& bar, const char* prefix) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(NewLabel(caption, side));
        row->addSpacing(6);
        for (std::size_t i = 0; i < bar.size(); ++i) {
            bar[i] = new QLabel(side);
            bar[i]->setObjectName(QString("%1%2").arg(prefix).arg(i + 1));
            row->addWidget(bar[i]);
        }
        row->addStretch(1);
        sideLayout->addLayout(row);
    };
    addBar("电脑性能", m_performanceBar, "imgCPU");
    addBar("耗电程度", m_consumptionBar, "imgPower");
    // The value label starts empty and gets its text from RefreshTotals.
    auto addTotal = [&](std::string_view caption, QLabel*& value, const char* name) {
        auto* row = new QHBoxLayout;
        row->addWidget(NewLabel(caption, side));
        value = NewLabel("", side, name);
        value->setFont(Bold(font()));
        row->addWidget(value, 1);
        sideLayout->addLayout(row);
    };
    addTotal("已节约电能", m_energy, "lblSaveEnergy");
    addTotal("已节约电费", m_money, "lblSaveMoney");

    sideLayout->addSpacing(6);
    auto* modeSet = NewLink(QString::fromUtf8("节能降温设置"), side, "lblModeSet");
    modeSet->setFont(Bold(font()));
    // The heading and all five setting labels open the same options dialog.
    connect(modeSet, &QPushButton::clicked, this, [this] { SettingsClicked(); });
    sideLayout->addWidget(modeSet);
    for (std::size_t i = 0; i < m_settingLabels.size(); ++i) {
        // Created without text; RefreshSettingLabels fills it in from the status.
        m_settingLabels[i] = NewLink({}, side, kSettingNames[i]);
        m_settingLabels[i]->setIcon(QIcon(QString(":/skin/%1.png").arg(kSettingPictures[i])));
        m_settingLabels[i]->setIconSize(QSize(16, 16));
        connect(m_settingLabels[i], &QPushButton::clicked, this, [this] { SettingsClicked(); });
        sideLayout->addWidget(m_settingLabels[i]);
    }

    sideLayout->addSpacing(6);
    auto* away = NewLabel("离开模式", side);
    away->setFont(Bold(font()));
    sideLayout->addWidget(away);
    auto* awayText = NewLabel("通过关闭显示器，电脑静音等操作，让您在下载或者挂游戏时尽可能地节能。", side);
    awayText->setWordWrap(true);
    sideLayout->addWidget(awayText);
    m_awayMode = new TKXStandardButton(side);
    m_awayMode->setObjectName("btnAwayMode");
    m_awayMode->SetImageModel(ui::ImageModel::VerticalModel, 3);
    m_awayMode->SetPicture(QImage(":/skin/POWERSAVE_AWAY_MODE.png"));
    m_awayMode->SetCaption(QString::fromUtf8("进入离开模式"));
    sideLayout->addWidget(m_awayMode, 0, Qt::AlignHCenter);
    sideLayout->addStretch(1);
    auto* capture = NewLink(QString::fromUtf8("保存截屏"), side, "lblScreenCap");
    connect(capture, &QPushButton::clicked, this, [this] {
        // Nothing happens when no capture callback was given.
        if (m_context.captureMainWindow) m_context.captureMainWindow();
    });
    sideLayout->addWidget(capture, 0, Qt::AlignRight);
    layout->addWidget(side);

    // Connected after the widgets exist. Later setValue calls that change the value (for example
    // in RefreshStatePanel) also emit this signal, which runs SliderMoved.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) { SliderMoved(position); });
    connect(m_start, &TKXStandardButton::clicked, this, [this] { StartClicked(); });
    connect(m_awayMode, &TKXStandardButton::clicked, this, [this] { AwayModeClicked(); });
    // Every block starts dark until a refresh lights them by level.
    for (auto* block : m_performanceBar) block->setPixmap(QPixmap(QString(":/skin/%1.png").arg(kDarkPicture)));
    for (auto* block : m_consumptionBar) block->setPixmap(QPixmap(QString(":/skin/%1.png").arg(kDarkPicture)));

    // 3. A scheme the engine does not know while on is smart cooling; while off there is none.
    const int osMajor = m_context.link->OsMajorVersion();
    // Done before the refresh calls below, so the mode text and bars read the normalised scheme.
    Status().Update([osMajor](PowerSaveValues& values) {
        values.scheme = values.on ? SchemeWhileOn(values.scheme, osMajor) : kSchemeNone;
    });

    // 4. The window, the labels, the mode and the state panel.
    auto handler = [this](platform::WindowMessage& message) { return WndProc(message); };
    // Published in the directory when one is given, otherwise created on the GUI thread's loop;
    // the destructor destroys it through the same owner.
    m_handle = m_context.directory ? m_context.directory->CreateWindow("TFramePowerSave", "", handler)
                                   : m_context.loop->CreateWindow(handler);
    RefreshSettingLabels();
    RefreshMode();
    // The link gets the handle only once the window exists and the mode has been drawn.
    m_context.link->SetPageWindow(m_handle);
    RefreshStatePanel();
}

TFramePowerSave::~TFramePowerSave() {
    // Cleared first, so the link no longer holds the handle of a window that is destroyed next.
    m_context.link->SetPageWindow(0);
    if (m_context.directory) {
        m_context.directory->DestroyWindow(m_handle);
    } else {
        m_context.loop->DestroyWindow(m_handle);
    }
}

// Returns 0 for the page's own messages and for anything unknown, and 1 for power broadcasts once
// PowerEvent has run.
std::int64_t TFramePowerSave::WndProc(platform::WindowMessage& message) {
    switch (message.message) {
        case kPowerSourceChangedMessage:
            RefreshMode();
            return 0;
        case kEnergySavedMessage:
            RefreshTotals();
            return 0;
        case kEnterAwayModeMessage:
            EnterAwayMode();
            return 0;
        case kPowerSettingsChangedMessage:
            RefreshSettingLabels();
            return 0;
        case kLeaveAwayModeMessage:
            // Ignored unless the message comes from this user and the engine is loaded.
            if (FromThisUser(message) && Wrapper().Loaded()) Wrapper().LeaveAwayMode();
            return 0;
        case WM_POWERBROADCAST:
            PowerEvent(message);
            return 1;
        default:
            return 0;
    }
}

void TFramePowerSave::StartFromOthers(int scheme) {
    // The scheme is stored before Start; if Start fails, the status keeps this scheme with on
    // false and nothing is redrawn.
    Status().Update([scheme](PowerSaveValues& values) { values.scheme = scheme; });
    const bool started = Wrapper().Start(scheme);
    Status().Update([started](PowerSaveValues& values) {
        values.on = started;
        values.heldForBenchmark = false;
    });
    if (started) {
        RefreshStatePanel();
        RefreshMode();
    }
}

void TFramePowerSave::ResetToStopped() {
    // Only the scheme is cleared here; the on flag is left as it stands.
    Status().Update([](PowerSaveValues& values) { values.scheme = kSchemeNone; });
    // If the value changes, SliderMoved runs and compares it with the cleared state; the button is
    // then hidden explicitly anyway.
    m_slider->setValue(kPositionOff);
    m_start->setVisible(false);
    RefreshMode();
    RefreshStatePanel();
}

void TFramePowerSave::RefreshState() {
    RefreshMode();
    RefreshStatePanel();
}

void TFramePowerSave::SliderMoved(int position) {
    const PowerSaveValues values = Status().Get();
    // The button shows only while the slider differs from the position the current state maps to.
    // Example: on with full saving at position 0, dragging to 1 shows it, and dragging back to 0
    // hides it again.
    m_start->setVisible(position != SliderPosition(values.on, values.scheme));
    HighlightTitles(position);
}

// Checks in order: off means stop; smart cooling below OS major version 6, an engine that is not
// loaded, or another power saver running each show a box and return; only then is the scheme
// started.
void TFramePowerSave::StartClicked() {
    const int position = m_slider->value();
    if (position == kPositionOff) {
        Stop();
        return;
    }
    if (m_context.link->OsMajorVersion() < 6 && position == kPositionSmartCooling) {
        if (m_context.showMessageBox) m_context.showMessageBox(kSmartCoolingBeforeVista);
        return;
    }
    TPowerSaveWrapper& wrapper = Wrapper();
    if (!wrapper.Loaded()) {
        if (m_context.showMessageBox) m_context.showMessageBox(kEngineMissing);
        return;
    }
    if (wrapper.OtherSaverRunning()) {
        if (m_context.showNoticeBox) m_context.showNoticeBox(kOtherSaverAtStartTitle, kOtherSaverAtStartText);
        return;
    }
    const int scheme = SchemeOfPosition(position);
    // Kept so that a refusal can put the status back as it was.
    const int previous = Status().Get().scheme;
    Status().Update([scheme](PowerSaveValues& values) { values.scheme = scheme; });
    if (!wrapper.Start(scheme)) {
        // The engine could not change anything on this machine: nothing pretends to save power.
        Status().Update([previous](PowerSaveValues& values) { values.scheme = previous; });
        TESSEL_TRACE("powersave", "the engine refused scheme " << scheme);
        const PowerSaveValues values = Status().Get();
        // Moves the slider back to the state's position; the resulting SliderMoved hides the start
        // button.
        m_slider->setValue(SliderPosition(values.on, values.scheme));
        if (m_context.showMessageBox) m_context.showMessageBox(kSchemeUnsupported);
        return;
    }
    Status().Update([](PowerSaveValues& values) {
        values.on = true;
        values.heldForBenchmark = false;
    });
    m_start->setVisible(false);
    RefreshMode();
    RefreshStatePanel();
}

void TFramePowerSave::Stop() {
    TPowerSaveWrapper& wrapper = Wrapper();
    // When the engine is missing or refuses, the status and the page stay as they were.
    if (!wrapper.Loaded() || !wrapper.Stop()) return;
    Status().Update([](PowerSaveValues& values) {
        values.on = false;
        values.heatMode = false;
        values.heldForBenchmark = false;
        values.scheme = kSchemeNone;
    });
    RefreshMode();
    m_start->setVisible(false);
    RefreshStatePanel();
}

void TFramePowerSave::AwayModeClicked() {
    TPowerSaveWrapper& wrapper = Wrapper();
    if (wrapper.OtherSaverRunning()) {
        if (m_context.showMessageBox) m_context.showMessageBox(kOtherSaverAwayMode);
        return;
    }
    // The confirmation is asked only while the AwayModeNotice setting is true; the dialog's
    // checkbox can turn it off.
    if (SettingsStore(m_context.link->Settings()).ReadBool(SettingId::AwayModeNotice)) {
        const bool accepted =
            m_context.confirm
                ? m_context.confirm("ConfirmAwayMode")
                : TFrmConfirmAwayMode::Execute("ConfirmAwayMode", m_context.link->Settings(), this, m_context.state);
        if (!accepted) return;
    }
    // Posted, not called: EnterAwayMode runs later from WndProc. Without a loaded engine a
    // confirmed request does nothing.
    if (wrapper.Loaded()) m_context.loop->PostMessage(m_handle, kEnterAwayModeMessage);
}

void TFramePowerSave::EnterAwayMode() {
    // The window goes to the tray only once the display is really off; otherwise the user would
    // look for a window that hid for nothing.
    if (!Wrapper().EnterAwayMode(m_handle)) {
        TESSEL_TRACE("powersave", "away mode refused by the engine");
        if (m_context.showMessageBox) m_context.showMessageBox(kAwayModeUnsupported);
        return;
    }
    if (m_context.hideToTray) m_context.hideToTray();
}

void TFramePowerSave::SettingsClicked() {
    if (!m_context.openPowerSaveOptions) return;
    // The options dialog may outlive the page, so the QPointer becomes null and the callback does
    // nothing.
    m_context.openPowerSaveOptions([page = QPointer<TFramePowerSave>(this)](bool accepted) {
        if (page && accepted) page->RefreshTotals();
    });
}

void TFramePowerSave::PowerEvent(const platform::WindowMessage& message) {
    // From OS major version 6 up, only power-setting notices and resume events are handled; below
    // 6 every broadcast re-reads the battery state.
    const bool vista = m_context.link->OsMajorVersion() >= 6;
    if (vista && message.wParam == PBT_POWERSETTINGCHANGE) {
        // Nobody registers this page for power-setting notices yet; a notice of the power source
        // carries a 4-byte value: 0 mains, 1 battery.
        const auto* setting = message.Parameter<PowerSettingChange>();
        // Only a 4-byte power-source value is accepted, and values above 1 are dropped. Example: a
        // value of 1 sets onBattery to true.
        if (!setting || setting->setting != kPowerSourceSetting || setting->data.size() != 4) return;
        std::uint32_t value = 0;
        std::memcpy(&value, setting->data.data(), 4);
        if (value > 1) return;
        Status().Update([value](PowerSaveValues& values) { values.onBattery = value != 0; });
        const PowerSaveValues values = Status().Get();
        // Levels are queried only with the engine loaded and a scheme set.
        if (Wrapper().Loaded() && values.scheme != kSchemeNone) RefreshLevels(values.scheme);
        return;
    }
    if (vista && message.wParam != PBT_APMRESUMESUSPEND) return;
    // Resume, or any broadcast below OS major version 6: the link is asked directly whether the
    // machine runs on battery.
    const bool onBattery = m_context.link->IsOnBattery();
    Status().Update([onBattery](PowerSaveValues& values) { values.onBattery = onBattery; });
    const PowerSaveValues values = Status().Get();
    if (Wrapper().Loaded() && values.scheme != kSchemeNone) RefreshLevels(values.scheme);
}

// With a scheme set, re-reads the battery state, writes "目前是<name>模式" and refreshes the levels.
// Without a scheme, it shows both bars with on false and recomputes the totals, and the title text
// stays as it was.
void TFramePowerSave::RefreshMode() {
    const PowerSaveValues values = Status().Get();
    if (values.scheme != kSchemeNone) {
        const bool onBattery = m_context.link->IsOnBattery();
        Status().Update([onBattery](PowerSaveValues& status) { status.onBattery = onBattery; });
        m_currentMode->setText(QString::fromUtf8("目前是") + Text(SchemeName(values.scheme)) +
                               QString::fromUtf8("模式"));
        // Checks Initialized rather than Loaded, as the constructor's initialisation ensures.
        if (Wrapper().Initialized()) RefreshLevels(values.scheme);
    } else {
        // Level 100 with on false, the same call for both bars.
        ShowBar(m_performanceBar, 100, false);
        ShowBar(m_consumptionBar, 100, false);
        RefreshTotals();
    }
}

void TFramePowerSave::RefreshLevels(int scheme) {
    const bool onBattery = Status().Get().onBattery;
    // The second argument is true on mains. With no result, the rate, bars and totals stay
    // unchanged.
    const auto levels = Wrapper().QueryLevels(scheme, !onBattery);
    if (!levels) return;
    Status().Update([&](PowerSaveValues& values) { values.savingRate = levels->savingRate; });
    // Read after the update; the bars light blocks only as BarBlocks decides for this on flag.
    const bool on = Status().Get().on;
    ShowBar(m_performanceBar, levels->performanceLevel, on);
    ShowBar(m_consumptionBar, levels->consumptionLevel, on);
    RefreshTotals();
}

void TFramePowerSave::ShowBar(const std::array<QLabel*, 6>& bar, int level, bool on) {
    const auto lit = BarBlocks(level, on);
    for (std::size_t i = 0; i < bar.size(); ++i) {
        const char* picture = lit[i] ? kLitPicture : kDarkPicture;
        // The chosen picture name is kept as a dynamic property next to the pixmap.
        bar[i]->setProperty("picture", QString::fromLatin1(picture));
        bar[i]->setPixmap(QPixmap(QString(":/skin/%1.png").arg(picture)));
    }
}

void TFramePowerSave::RefreshTotals() {
    const double total = Status().Get().totalSaved;
    // Money is derived from the same energy total and the price per kWh read from the settings on
    // each call.
    const double price = SettingsStore(m_context.link->Settings()).ReadFloat(SettingId::MoneyPerKWh);
    m_energy->setText(Text(FormatEnergy(total)));
    m_money->setText(Text(FormatMoney(total, price)));
}

void TFramePowerSave::RefreshStatePanel() {
    // The setting labels come first because their texts also depend on the on flag.
    RefreshSettingLabels();
    const PowerSaveValues values = Status().Get();
    m_startedPanel->setVisible(values.on);
    m_notStartedPanel->setVisible(!values.on);
    const int position = SliderPosition(values.on, values.scheme);
    // setValue emits only when the value changes, so the title highlight is set explicitly below.
    m_slider->setValue(position);
    // Grey while off, and the highlight and money colours while on.
    SetColour(m_energy, values.on ? kHighlight : kGrey);
    SetColour(m_money, values.on ? kMoney : kGrey);
    HighlightTitles(position);
}

void TFramePowerSave::RefreshSettingLabels() {
    const PowerSaveValues values = Status().Get();
    const SettingLabels labels = SettingLabelsFor(values.on, values.settings, Wrapper().BrightnessSupported());
    // Same order as kSettingNames and kSettingPictures, so text i lands on label i.
    const std::array<const std::string*, 5> texts{&labels.wallpaper, &labels.screenSaver, &labels.brightness,
                                                  &labels.standby, &labels.displayOff};
    for (std::size_t i = 0; i < m_settingLabels.size(); ++i) m_settingLabels[i]->setText(Text(*texts[i]));
}

void TFramePowerSave::HighlightTitles(int position) {
    for (std::size_t i = 0; i < m_modeTitles.size(); ++i) {
        // Only the title whose index equals the position is coloured; the others get an empty
        // style sheet.
        m_modeTitles[i]->setStyleSheet(static_cast<int>(i) == position ? QString("color: %1;").arg(kHighlight.name())
                                                                       : QString());
    }
}

}  // namespace tessel
