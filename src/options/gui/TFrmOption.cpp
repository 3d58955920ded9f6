/*
 * Builds the Qt "设置" dialog on top of the option functions. The five tab builders create the
 * widgets and keep them in members. Form reads them into an OptionForm, and SetForm writes one
 * back and then runs UpdateEnabled to recompute which widgets are enabled. Validation and the
 * mapping to settings are left to FirstInvalidField, ApplyOptionForm, FormOf and
 * DefaultOptionForm, so the dialog only moves text and check states between those functions and
 * the widgets. m_shownTab holds the tab the user last stood on with valid fields, and TabChanging
 * and Refuse keep it in step with the tab control, while Confirm stores the applied result in
 * m_result before accept.
 */
#include "options/gui/TFrmOption.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/TKXCheckBox.h"
#include "ui/TKXComboBox.h"
#include "ui/TKXImageButton.h"

namespace tessel {
namespace {

// Minimum height of every check and radio control built by NewCheck.
constexpr int kRowHeight = 22;

// QString::toStdString yields UTF-8, the encoding QString::fromStdString expects in SetForm, so
// Chinese text survives the round trip through OptionForm.
std::string Utf8(const QString& text) {
    return text.toStdString();
}

// Check controls draw their own caption: they are as wide as it is.
template <typename Control>
Control* NewCheck(QWidget* parent, std::string_view caption) {
    auto* control = new Control(parent);
    control->SetCaption(Text(caption));
    // The minimum width is the caption's pixel advance plus 28. For example, a caption 120 pixels
    // wide gives a control at least 148 by 22.
    control->setMinimumSize(control->fontMetrics().horizontalAdvance(Text(caption)) + 28, kRowHeight);
    // The fixed policy stops the row layouts from stretching the control; the trailing stretch in
    // Row takes the spare width instead.
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return control;
}

QLineEdit* NewField(QWidget* parent, int maxLength, int width) {
    auto* field = new QLineEdit(parent);
    // Zero means no limit, so the sound file, user name, password and folder fields take any
    // length.
    if (maxLength > 0) field->setMaxLength(maxLength);
    if (width > 0) field->setFixedWidth(width);
    return field;
}

QLabel* NewLabel(QWidget* parent, std::string_view text) {
    return new QLabel(Text(text), parent);
}

TKXImageButton* NewButton(QWidget* parent, std::string_view caption, int width = 96) {
    auto* button = new TKXImageButton(parent);
    button->SetCaption(Text(caption));
    button->setFixedSize(width, 28);
    return button;
}

// A row of widgets, left-aligned.
QHBoxLayout* Row(QVBoxLayout* column, std::initializer_list<QWidget*> widgets, int indent = 0) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // The indent nests a row under the check or label above it; the tabs pass 24 or 12 pixels.
    if (indent > 0) row->addSpacing(indent);
    for (QWidget* widget : widgets) row->addWidget(widget);
    // The stretch after the widgets pushes them to the left edge.
    row->addStretch(1);
    column->addLayout(row);
    return row;
}

QVBoxLayout* Column(QWidget* tab) {
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(16, 14, 16, 10);
    column->setSpacing(6);
    return column;
}

void FillDurations(TKXComboBox* chooser) {
    // Each entry's item data is its minute count, which Form, SelectDuration and DurationChanged
    // read back; the text is only for display.
    for (const int minutes : kDurationMinutes) chooser->addItem(Text(DurationText(minutes)), minutes);
}

void SelectDuration(TKXComboBox* chooser, int minutes) {
    const int index = chooser->findData(minutes);
    // A minute count not in kDurationMinutes, such as 7, falls back to the 30-minute entry, which
    // that list holds.
    chooser->setCurrentIndex(index >= 0 ? index : chooser->findData(30));
}

}  // namespace

TFrmOption::TFrmOption(Context context, OptionTab firstTab, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)) {
    setWindowTitle(Text("设置"));
    setObjectName("FrmOption");
    setFixedSize(520, 430);
    auto* outer = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // Tabs are added in OptionTab order, so a tab index casts straight to OptionTab in CurrentTab,
    // Refuse and TabChanging.
    m_tabs->addTab(GeneralTab(), Text("常规设置"));
    m_tabs->addTab(WarningsTab(), Text("温度报警"));
    m_tabs->addTab(NetworkTab(), Text("网络"));
    m_tabs->addTab(PowerSavingTab(), Text("节能降温"));
    m_tabs->addTab(OtherTab(), Text("其他"));
    outer->addWidget(m_tabs, 1);

    auto* buttons = new QHBoxLayout;
    auto* defaults = NewButton(this, "恢复默认设置", 110);
    auto* ok = NewButton(this, "确定");
    auto* cancel = NewButton(this, "取消");
    defaults->setObjectName("btnDefault");
    ok->setObjectName("btnOK");
    cancel->setObjectName("btnCancel");
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(defaults, &TKXStandardButton::clicked, this, &TFrmOption::RestoreDefaults);
    connect(ok, &TKXStandardButton::clicked, this, &TFrmOption::Confirm);
    // Cancel rejects without touching m_result; only Confirm fills it.
    connect(cancel, &TKXStandardButton::clicked, this, &QDialog::reject);

    // SetForm ends in UpdateEnabled, which is where the machine facts first disable controls such
    // as the log-on start and brightness boxes.
    SetForm(FormOf(m_context.settings, m_context.scheme, m_context.floatingMonitorShown, m_context.facts));
    // m_shownTab and the first tab are set before currentChanged is connected, so opening on a tab
    // runs no check.
    m_shownTab = static_cast<int>(firstTab);
    m_tabs->setCurrentIndex(m_shownTab);
    // Opening on the power-saving tab puts the cursor in the price field, as TabChanging does when
    // the user switches there.
    if (firstTab == OptionTab::PowerSaving) m_price->setFocus();
    // currentChanged fires after the switch, so TabChanging checks the tab just left and, on
    // failure, Refuse switches back.
    connect(m_tabs, &QTabWidget::currentChanged, this, &TFrmOption::TabChanging);
}

QWidget* TFrmOption::GeneralTab() {
    auto* tab = new QWidget;
    auto* column = Column(tab);
    m_autoStart = NewCheck<TKXCheckBox>(tab, "开机时启动Tessel");
    m_autoUpdate = NewCheck<TKXCheckBox>(tab, "检测到Tessel有新版本时，自动升级");
    m_taskbarBar = NewCheck<TKXCheckBox>(tab, "显示任务栏标尺");
    m_taskbarChoice = new TKXComboBox(tab);
    m_taskbarChoice->setFixedSize(170, 24);
    // The chooser lists only what this machine can show at the moment the dialog opens; SetForm
    // later selects an entry by its text.
    for (const TaskbarChoice& choice : TaskbarChoices(m_context.values, m_context.mode, m_context.batteryPresent)) {
        m_taskbarChoice->addItem(Text(choice.text));
    }
    m_floatingMonitor = NewCheck<TKXCheckBox>(tab, "显示Tessel悬浮窗");
    // Only m_closeToTray is read back in Form, and SetForm sets m_closeExits to its opposite.
    m_closeToTray = NewCheck<TKXRadioButton>(tab, "最小化到系统托盘，不退出程序");
    m_closeExits = NewCheck<TKXRadioButton>(tab, "直接退出程序");
    m_exitService = NewCheck<TKXCheckBox>(tab, "退出程序时结束硬件检测服务");
    Row(column, {m_autoStart});
    Row(column, {m_autoUpdate});
    Row(column, {m_taskbarBar});
    Row(column, {NewLabel(tab, "选择在任务栏标尺中显示的信息"), m_taskbarChoice}, 24);
    Row(column, {m_floatingMonitor});
    column->addSpacing(6);
    Row(column, {NewLabel(tab, "单击主界面右上角的关闭按钮时:")});
    Row(column, {m_closeToTray}, 24);
    Row(column, {m_closeExits}, 24);
    column->addSpacing(6);
    Row(column, {m_exitService});
    column->addStretch(1);
    // Toggling the bar enables or disables the chooser through UpdateEnabled.
    connect(m_taskbarBar, &TKXCheckBox::toggled, this, &TFrmOption::UpdateEnabled);
    return tab;
}

QWidget* TFrmOption::WarningsTab() {
    auto* tab = new QWidget;
    auto* column = Column(tab);
    m_warn = NewCheck<TKXCheckBox>(tab, "当硬件温度超过特定值的时候自动报警");
    Row(column, {m_warn});
    // The fields stand in the order the checks run: CPU, graphics, board, disk.
    const std::pair<WarningSensor, std::string_view> rows[] = {
        {WarningSensor::Cpu, "当CPU温度超过"},
        {WarningSensor::Graphics, "当显卡温度超过"},
        {WarningSensor::Board, "当主板温度超过"},
        {WarningSensor::Disk, "当主硬盘温度超过"},
    };
    for (const auto& [sensor, caption] : rows) {
        // m_thresholds is indexed by WarningSensor value, not by row order, so Form and SetForm
        // can copy it index for index with OptionForm::thresholds.
        QLineEdit*& field = m_thresholds[static_cast<std::size_t>(sensor)];
        // Three characters fit the largest accepted threshold, 120.
        field = NewField(tab, 3, 44);
        auto* label = NewLabel(tab, caption);
        label->setFixedWidth(110);
        Row(column, {label, field, NewLabel(tab, "摄氏度时自动报警")}, 24);
    }
    m_noWarnInFullScreen = NewCheck<TKXCheckBox>(tab, "全屏模式下即使温度过高也不报警");
    Row(column, {m_noWarnInFullScreen}, 24);
    // Two characters fit the margin range 1 to 20.
    m_alertMargin = NewField(tab, 2, 36);
    Row(column,
        {NewLabel(tab, "报警后，温度降到报警值以下"), m_alertMargin, NewLabel(tab, "摄氏度并保持30秒才再次报警")}, 24);
    m_forecast = NewCheck<TKXCheckBox>(tab, "预测温度升到报警值的时间");
    Row(column, {m_forecast}, 24);
    column->addSpacing(8);
    m_sound = NewCheck<TKXCheckBox>(tab, "报警时，开启声音提示");
    Row(column, {m_sound});
    m_soundFile = NewField(tab, 0, 260);
    auto* chooseSound = NewButton(tab, "自定义声音");
    // Kept as a member so that UpdateEnabled can disable the button together with the sound field.
    m_chooseSound = chooseSound;
    Row(column, {m_soundFile, chooseSound}, 24);
    column->addStretch(1);
    connect(m_warn, &TKXCheckBox::toggled, this, &TFrmOption::UpdateEnabled);
    connect(m_sound, &TKXCheckBox::toggled, this, &TFrmOption::UpdateEnabled);
    connect(chooseSound, &TKXStandardButton::clicked, this, [this] {
        // An empty result leaves the field as it was, so a cancelled choice changes nothing.
        const auto chosen = [this](const std::string& file) {
            if (!file.empty()) m_soundFile->setText(QString::fromStdString(file));
        };
        // When set, a context callback replaces the Qt dialog; it gets the current text and
        // receives chosen to report the pick.
        if (m_context.chooseSoundFile) {
            m_context.chooseSoundFile(Utf8(m_soundFile->text()), chosen);
            return;
        }
        // Opened with open() rather than exec(), so the slot returns at once. WA_DeleteOnClose
        // frees the dialog, and fileSelected carries the pick.
        auto* dialog = new QFileDialog(this, Text("自定义声音"), {}, Text("声音文件 (*.wav)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        connect(dialog, &QFileDialog::fileSelected, this, [chosen](const QString& file) { chosen(Utf8(file)); });
        dialog->open();
    });
    return tab;
}

QWidget* TFrmOption::NetworkTab() {
    auto* tab = new QWidget;
    auto* column = Column(tab);
    m_useProxy = NewCheck<TKXCheckBox>(tab, "使用代理服务器");
    Row(column, {m_useProxy});
    m_proxyAddress = NewField(tab, 24, 180);
    // Five characters fit a port up to 65535.
    m_proxyPort = NewField(tab, 5, 70);
    m_proxyUser = NewField(tab, 0, 180);
    m_proxyPassword = NewField(tab, 0, 180);
    m_proxyPassword->setEchoMode(QLineEdit::Password);
    // An empty password means the stored one stays, as the placeholder says; FormOf leaves this
    // field empty.
    m_proxyPassword->setPlaceholderText(Text("不修改"));
    const std::pair<std::string_view, QLineEdit*> rows[] = {
        {"代理服务器IP地址", m_proxyAddress},
        {"端口", m_proxyPort},
        {"用户名", m_proxyUser},
        {"密码", m_proxyPassword},
    };
    for (const auto& [caption, field] : rows) {
        auto* label = NewLabel(tab, caption);
        label->setFixedWidth(110);
        Row(column, {label, field}, 24);
    }
    column->addSpacing(12);
    Row(column, {NewLabel(tab, "当你由于需要使用代理服务器才能上网，导致Tessel不能在线升级时，")});
    Row(column, {NewLabel(tab, "请在此设置代理服务器。")});
    column->addStretch(1);
    // Turning the proxy on moves the cursor to the address, the first field FirstInvalidField
    // checks on this tab.
    connect(m_useProxy, &TKXCheckBox::toggled, this, [this](bool on) {
        UpdateEnabled();
        if (on) m_proxyAddress->setFocus();
    });
    return tab;
}

QWidget* TFrmOption::PowerSavingTab() {
    auto* tab = new QWidget;
    auto* column = Column(tab);
    m_price = NewField(tab, 8, 70);
    Row(column, {NewLabel(tab, "电价设置"), m_price, NewLabel(tab, "元/度(kWh)")});
    column->addSpacing(6);
    Row(column, {NewLabel(tab, "以下设置只有开启了\"节能降温\"的\"全面节能\"选项才会生效")});
    m_wallpaper = NewCheck<TKXCheckBox>(tab, "根据检测到的显示器类型，自动启用合适的节能墙纸");
    m_screenSaverOff = NewCheck<TKXCheckBox>(tab, "关闭屏幕保护");
    // Without brightness control the caption says so. UpdateEnabled then keeps the box disabled,
    // and SetForm never checks it.
    m_lowerBrightness = NewCheck<TKXCheckBox>(
        tab, m_context.facts.brightnessAvailable ? "调低显示器亮度" : "您的系统不支持调节屏幕亮度");
    m_customStandby = NewCheck<TKXCheckBox>(tab, "自定义系统待机时间： ");
    m_customDisplayOff = NewCheck<TKXCheckBox>(tab, "自定义显示器关闭时间： ");
    m_standby = new TKXComboBox(tab);
    m_displayOff = new TKXComboBox(tab);
    for (TKXComboBox* chooser : {m_standby, m_displayOff}) {
        chooser->setFixedSize(100, 24);
        FillDurations(chooser);
    }
    m_noWarnInSmartCooling = NewCheck<TKXCheckBox>(tab, "智能降温模式下即使温度过高也不报警（Vista/Win7下有效）");
    Row(column, {m_wallpaper}, 12);
    Row(column, {m_screenSaverOff}, 12);
    Row(column, {m_lowerBrightness}, 12);
    Row(column, {m_customStandby, m_standby}, 12);
    Row(column, {m_customDisplayOff, m_displayOff}, 12);
    column->addSpacing(6);
    Row(column, {m_noWarnInSmartCooling});
    column->addStretch(1);
    for (TKXCheckBox* box : {m_customStandby, m_customDisplayOff})
        connect(box, &TKXCheckBox::toggled, this, &TFrmOption::UpdateEnabled);
    // activated fires only on a user's choice, not on the setCurrentIndex calls in SelectDuration,
    // so DurationChanged does not re-enter itself.
    connect(m_standby, &QComboBox::activated, this, [this] { DurationChanged(true); });
    connect(m_displayOff, &QComboBox::activated, this, [this] { DurationChanged(false); });
    return tab;
}

QWidget* TFrmOption::OtherTab() {
    auto* tab = new QWidget;
    auto* column = Column(tab);
    m_autoMemDefrag = NewCheck<TKXCheckBox>(tab, "当物理内存使用率超过百分之");
    // Two characters fit the accepted percentage range 1 to 99.
    m_memDefragPercent = NewField(tab, 2, 36);
    Row(column, {m_autoMemDefrag, m_memDefragPercent, NewLabel(tab, "时，自动优化内存")});
    m_clearClipboard = NewCheck<TKXCheckBox>(tab, "优化内存时，自动清空剪贴板");
    m_showMemDefragInfo = NewCheck<TKXCheckBox>(tab, "内存优化完毕，显示提示信息");
    m_memDefragWhenIdle = NewCheck<TKXCheckBox>(tab, "只有当系统空闲时，才自动优化内存");
    Row(column, {m_clearClipboard});
    Row(column, {m_showMemDefragInfo});
    Row(column, {m_memDefragWhenIdle});
    column->addSpacing(10);
    const struct {
        std::string_view caption;
        std::string_view title;
        QLineEdit** field;
    } folders[] = {
        {"驱动下载目录", "选择驱动下载目录", &m_savePath},
        {"驱动备份目录", "选择驱动备份目录", &m_backupPath},
    };
    for (const auto& folder : folders) {
        // The new field is stored into m_savePath or m_backupPath through the member pointer,
        // which is where Form and SetForm find it.
        QLineEdit* field = *folder.field = NewField(tab, 0, 260);
        auto* choose = NewButton(tab, "选择目录");
        Row(column, {NewLabel(tab, folder.caption)});
        Row(column, {field, choose}, 12);
        const std::string title(folder.title);
        // The lambda captures this row's field pointer and its own copy of the title, so each
        // button fills its own folder field.
        connect(choose, &TKXStandardButton::clicked, this, [this, field, title] {
            const auto chosen = [field](const std::string& path) {
                if (!path.empty()) field->setText(QString::fromStdString(path));
            };
            // As with the sound chooser, a context callback replaces the Qt dialog; it gets the
            // title and the current path.
            if (m_context.chooseFolder) {
                m_context.chooseFolder(title, Utf8(field->text()), chosen);
                return;
            }
            // The dialog starts at the path the field holds; Directory mode with ShowDirsOnly
            // offers folders only.
            auto* dialog = new QFileDialog(this, Text(title), field->text());
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            connect(dialog, &QFileDialog::fileSelected, this, [chosen](const QString& path) { chosen(Utf8(path)); });
            dialog->open();
        });
    }
    column->addStretch(1);
    connect(m_autoMemDefrag, &TKXCheckBox::toggled, this, &TFrmOption::UpdateEnabled);
    return tab;
}

// Reads every widget as it stands, enabled or not, so the values of disabled fields still reach
// FirstInvalidField and ApplyOptionForm.
OptionForm TFrmOption::Form() const {
    OptionForm form;
    form.autoStart = m_autoStart->Checked();
    form.autoUpdate = m_autoUpdate->Checked();
    form.taskbarBar = m_taskbarBar->Checked();
    form.taskbarChoice = Utf8(m_taskbarChoice->currentText());
    form.floatingMonitor = m_floatingMonitor->Checked();
    form.closeToTray = m_closeToTray->Checked();
    form.exitService = m_exitService->Checked();
    form.warn = m_warn->Checked();
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) form.thresholds[i] = Utf8(m_thresholds[i]->text());
    form.noWarnInFullScreen = m_noWarnInFullScreen->Checked();
    form.alertMargin = Utf8(m_alertMargin->text());
    form.forecast = m_forecast->Checked();
    form.sound = m_sound->Checked();
    form.soundFile = Utf8(m_soundFile->text());
    form.useProxy = m_useProxy->Checked();
    form.proxyAddress = Utf8(m_proxyAddress->text());
    form.proxyPort = Utf8(m_proxyPort->text());
    form.proxyUser = Utf8(m_proxyUser->text());
    form.proxyPassword = Utf8(m_proxyPassword->text());
    form.price = Utf8(m_price->text());
    form.wallpaper = m_wallpaper->Checked();
    form.screenSaverOff = m_screenSaverOff->Checked();
    form.lowerBrightness = m_lowerBrightness->Checked();
    form.customStandby = m_customStandby->Checked();
    form.customDisplayOff = m_customDisplayOff->Checked();
    // Item data, not the visible text, gives the minutes; 0 is the "从不" entry.
    form.durations = {m_standby->currentData().toInt(), m_displayOff->currentData().toInt()};
    form.noWarnInSmartCooling = m_noWarnInSmartCooling->Checked();
    form.autoMemDefrag = m_autoMemDefrag->Checked();
    form.memDefragPercent = Utf8(m_memDefragPercent->text());
    form.clearClipboard = m_clearClipboard->Checked();
    form.showMemDefragInfo = m_showMemDefragInfo->Checked();
    form.memDefragWhenIdle = m_memDefragWhenIdle->Checked();
    form.driverSavePath = Utf8(m_savePath->text());
    form.driverBackupPath = Utf8(m_backupPath->text());
    return form;
}

void TFrmOption::SetForm(const OptionForm& form) {
    m_autoStart->SetChecked(form.autoStart);
    m_autoUpdate->SetChecked(form.autoUpdate);
    m_taskbarBar->SetChecked(form.taskbarBar);
    const int choice = m_taskbarChoice->findText(QString::fromStdString(form.taskbarChoice));
    // A stored choice this machine does not offer, such as a temperature whose sensor now reads 0,
    // selects the first entry instead.
    m_taskbarChoice->setCurrentIndex(choice >= 0 ? choice : 0);
    m_floatingMonitor->SetChecked(form.floatingMonitor);
    m_closeToTray->SetChecked(form.closeToTray);
    // Setting both radios from one value leaves exactly one of them showing checked.
    m_closeExits->SetChecked(!form.closeToTray);
    m_exitService->SetChecked(form.exitService);
    m_warn->SetChecked(form.warn);
    for (std::size_t i = 0; i < kWarningSensorCount; ++i)
        m_thresholds[i]->setText(QString::fromStdString(form.thresholds[i]));
    m_noWarnInFullScreen->SetChecked(form.noWarnInFullScreen);
    m_alertMargin->setText(QString::fromStdString(form.alertMargin));
    m_forecast->SetChecked(form.forecast);
    m_sound->SetChecked(form.sound);
    m_soundFile->setText(QString::fromStdString(form.soundFile));
    m_useProxy->SetChecked(form.useProxy);
    m_proxyAddress->setText(QString::fromStdString(form.proxyAddress));
    m_proxyPort->setText(QString::fromStdString(form.proxyPort));
    m_proxyUser->setText(QString::fromStdString(form.proxyUser));
    m_proxyPassword->setText(QString::fromStdString(form.proxyPassword));
    m_price->setText(QString::fromStdString(form.price));
    m_wallpaper->SetChecked(form.wallpaper);
    m_screenSaverOff->SetChecked(form.screenSaverOff);
    // Where brightness cannot be lowered, a stored true is shown unchecked, so Form then reads
    // false.
    m_lowerBrightness->SetChecked(form.lowerBrightness && m_context.facts.brightnessAvailable);
    m_customStandby->SetChecked(form.customStandby);
    m_customDisplayOff->SetChecked(form.customDisplayOff);
    SelectDuration(m_standby, form.durations.standbyMinutes);
    SelectDuration(m_displayOff, form.durations.displayOffMinutes);
    m_noWarnInSmartCooling->SetChecked(form.noWarnInSmartCooling);
    m_autoMemDefrag->SetChecked(form.autoMemDefrag);
    m_memDefragPercent->setText(QString::fromStdString(form.memDefragPercent));
    m_clearClipboard->SetChecked(form.clearClipboard);
    m_showMemDefragInfo->SetChecked(form.showMemDefragInfo);
    m_memDefragWhenIdle->SetChecked(form.memDefragWhenIdle);
    m_savePath->setText(QString::fromStdString(form.driverSavePath));
    m_backupPath->setText(QString::fromStdString(form.driverBackupPath));
    // Enabled states depend on the check states just set, so they are recomputed once at the end.
    UpdateEnabled();
}

// Recomputes each enabled state from the current checks, the machine facts and the sensor snapshot
// in the context; calling it again changes nothing until one of these changes.
void TFrmOption::UpdateEnabled() {
    const OptionFacts& facts = m_context.facts;
    m_autoStart->setEnabled(facts.autoStartAllowed);
    m_taskbarChoice->setEnabled(m_taskbarBar->Checked());
    const bool warn = m_warn->Checked();
    for (std::size_t i = 0; i < kWarningSensorCount; ++i) {
        // A threshold means something only for a sensor that reads; the board's not in battery mode.
        const auto sensor = static_cast<WarningSensor>(i);
        // The descriptor gives the sensor's slot in values. For example, a graphics reading of 0
        // disables the graphics threshold even with warnings on.
        const std::size_t value = DescriptorOf(sensor).index;
        bool enabled = warn && m_context.values[value] > 0;
        // In battery mode the board slot does not hold a board temperature, so its threshold stays
        // disabled.
        if (sensor == WarningSensor::Board) enabled = enabled && m_context.mode != BoardOrBatteryMode::Battery;
        m_thresholds[i]->setEnabled(enabled);
    }
    m_noWarnInFullScreen->setEnabled(warn);
    m_alertMargin->setEnabled(warn);
    m_soundFile->setEnabled(m_sound->Checked());
    m_chooseSound->setEnabled(m_sound->Checked());
    for (QLineEdit* field : {m_proxyAddress, m_proxyPort, m_proxyUser, m_proxyPassword})
        field->setEnabled(m_useProxy->Checked());
    m_lowerBrightness->setEnabled(facts.brightnessAvailable);
    m_standby->setEnabled(m_customStandby->Checked());
    m_displayOff->setEnabled(m_customDisplayOff->Checked());
    // The smart-cooling option is offered only from OS major version 6 on.
    m_noWarnInSmartCooling->setEnabled(facts.osMajorVersion >= 6);
    m_memDefragPercent->setEnabled(m_autoMemDefrag->Checked());
}

void TFrmOption::DurationChanged(bool standby) {
    const Durations chosen{m_standby->currentData().toInt(), m_displayOff->currentData().toInt()};
    // The chooser not passed as changed moves. For example, raising display-off to 60 with standby
    // at 10 moves standby rather than undoing the user's pick.
    const Durations coupled = CoupleDurations(chosen, standby);
    SelectDuration(m_standby, coupled.standbyMinutes);
    SelectDuration(m_displayOff, coupled.displayOffMinutes);
}

// Maps a checked field to the widget Refuse focuses. The thresholds go through WarningSensor,
// whose order differs from OptionField's (board and disk swap).
QWidget* TFrmOption::FieldWidget(OptionField field) const {
    switch (field) {
        case OptionField::CpuThreshold:
            return m_thresholds[static_cast<std::size_t>(WarningSensor::Cpu)];
        case OptionField::GraphicsThreshold:
            return m_thresholds[static_cast<std::size_t>(WarningSensor::Graphics)];
        case OptionField::BoardThreshold:
            return m_thresholds[static_cast<std::size_t>(WarningSensor::Board)];
        case OptionField::DiskThreshold:
            return m_thresholds[static_cast<std::size_t>(WarningSensor::Disk)];
        case OptionField::AlertMargin:
            return m_alertMargin;
        case OptionField::ProxyAddress:
            return m_proxyAddress;
        case OptionField::ProxyPort:
            return m_proxyPort;
        case OptionField::Price:
            return m_price;
        case OptionField::MemoryPercent:
            return m_memDefragPercent;
    }
    return nullptr;
}

OptionTab TFrmOption::CurrentTab() const {
    // Relies on the tabs having been added in OptionTab order.
    return static_cast<OptionTab>(m_tabs->currentIndex());
}

void TFrmOption::Refuse(OptionField field) {
    // Blocks currentChanged so that the switch back does not call TabChanging, which would check
    // again and call Refuse once more.
    const QSignalBlocker quiet(m_tabs);
    m_tabs->setCurrentIndex(static_cast<int>(TabOf(field)));
    // m_shownTab follows, so the next tab change checks this tab.
    m_shownTab = m_tabs->currentIndex();
    FieldWidget(field)->setFocus();
    const std::string message(kInvalidValueMessage);
    // When set, a context callback replaces the message box.
    if (m_context.refuse) {
        m_context.refuse(message);
        return;
    }
    // open() shows the box window-modal and returns at once; the field already has focus for when
    // the box closes.
    auto* box = new QMessageBox(QMessageBox::Warning, Text("Tessel"), Text(message), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TFrmOption::TabChanging(int index) {
    // A tab is left only with valid fields.
    const auto invalid = FirstInvalidField(Form());
    // Only a first invalid field on the tab just left blocks the switch. For example, leaving 网络
    // with the proxy on and port 70000 goes back to 网络.
    if (invalid && static_cast<int>(TabOf(*invalid)) == m_shownTab) {
        Refuse(*invalid);
        return;
    }
    m_shownTab = index;
    if (static_cast<OptionTab>(index) == OptionTab::PowerSaving) m_price->setFocus();
}

void TFrmOption::Confirm() {
    const OptionForm form = Form();
    // Every tab's fields are checked, not only the current one's; the first invalid field decides
    // which tab Refuse shows.
    if (const auto invalid = FirstInvalidField(form)) {
        Refuse(*invalid);
        return;
    }
    // The settings the dialog opened with serve as the before state. Nothing is written to the
    // settings file here; m_result holds the outcome once accept closes the dialog.
    m_result = ApplyOptionForm(form, m_context.settings, m_context.facts);
    accept();
}

void TFrmOption::RestoreDefaults() {
    // Only the widgets change: nothing is stored until Confirm, and Cancel still discards the
    // defaults.
    SetForm(DefaultOptionForm(m_context.facts));
}

}  // namespace tessel
