#pragma once
// "设置": the options in five tabs. The dialog only edits fields: it is filled from the settings
// and the power-save engine's scheme values, checks the fields when a tab is left and on "确定",
// and leaves what "确定" made of them in Result(); the opener applies it. It never blocks: it is
// shown with open() and tells its end through QDialog::finished.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "options/OptionSettings.h"

class QLabel;
class QLineEdit;
class QTabWidget;

namespace tessel {

class TKXCheckBox;
class TKXComboBox;
class TKXRadioButton;

class TFrmOption : public QDialog {
    Q_OBJECT
public:
    struct Context {
        OptionSettings settings;
        PowerSaveState scheme = kFallbackPowerSaveState;
        bool floatingMonitorShown = true;
        OptionFacts facts;
        /// The current sensor values (which thresholds and taskbar values make sense).
        std::array<std::int32_t, SensorIndex::Count> values{};
        BoardOrBatteryMode mode = BoardOrBatteryMode::NoSample;
        bool batteryPresent = false;
        /// Asks for a file or folder and hands the choice on; empty: Qt's file dialogs (opened
        /// without blocking).
        std::function<void(const std::string& current, std::function<void(const std::string&)> chosen)> chooseSoundFile;
        std::function<void(const std::string& title, const std::string& current,
                           std::function<void(const std::string&)> chosen)>
            chooseFolder;
        /// Shows the message of a refused value; empty: a message box.
        std::function<void(const std::string& message)> refuse;
    };

    TFrmOption(Context context, OptionTab firstTab, QWidget* parent = nullptr);

    OptionForm Form() const;
    void SetForm(const OptionForm& form);
    OptionTab CurrentTab() const;
    /// "确定": a bad field gets the focus on its tab with the message; otherwise the result is
    /// kept and the dialog accepted.
    void Confirm();
    /// "恢复默认设置": the controls only; nothing is written.
    void RestoreDefaults();
    /// What "确定" made of the fields; nothing before.
    const std::optional<AppliedOptions>& Result() const { return m_result; }
    /// The control of a checked field (tests and the focus).
    QWidget* FieldWidget(OptionField field) const;

private:
    QWidget* GeneralTab();
    QWidget* WarningsTab();
    QWidget* NetworkTab();
    QWidget* PowerSavingTab();
    QWidget* OtherTab();
    void UpdateEnabled();
    void Refuse(OptionField field);
    void TabChanging(int index);
    void DurationChanged(bool standby);

    Context m_context;
    QTabWidget* m_tabs = nullptr;
    int m_shownTab = 0;
    std::optional<AppliedOptions> m_result;
    // 常规设置
    TKXCheckBox* m_autoStart = nullptr;
    TKXCheckBox* m_autoUpdate = nullptr;
    TKXCheckBox* m_taskbarBar = nullptr;
    TKXComboBox* m_taskbarChoice = nullptr;
    TKXCheckBox* m_floatingMonitor = nullptr;
    TKXRadioButton* m_closeToTray = nullptr;
    TKXRadioButton* m_closeExits = nullptr;
    TKXCheckBox* m_exitService = nullptr;
    // 温度报警 (WarningSensor order)
    TKXCheckBox* m_warn = nullptr;
    std::array<QLineEdit*, kWarningSensorCount> m_thresholds{};
    TKXCheckBox* m_noWarnInFullScreen = nullptr;
    QLineEdit* m_alertMargin = nullptr;
    TKXCheckBox* m_forecast = nullptr;
    TKXCheckBox* m_sound = nullptr;
    QLineEdit* m_soundFile = nullptr;
    QWidget* m_chooseSound = nullptr;
    // 网络
    TKXCheckBox* m_useProxy = nullptr;
    QLineEdit* m_proxyAddress = nullptr;
    QLineEdit* m_proxyPort = nullptr;
    QLineEdit* m_proxyUser = nullptr;
    QLineEdit* m_proxyPassword = nullptr;
    // 节能降温
    QLineEdit* m_price = nullptr;
    TKXCheckBox* m_wallpaper = nullptr;
    TKXCheckBox* m_screenSaverOff = nullptr;
    TKXCheckBox* m_lowerBrightness = nullptr;
    TKXCheckBox* m_customStandby = nullptr;
    TKXComboBox* m_standby = nullptr;
    TKXCheckBox* m_customDisplayOff = nullptr;
    TKXComboBox* m_displayOff = nullptr;
    TKXCheckBox* m_noWarnInSmartCooling = nullptr;
    // 其他
    TKXCheckBox* m_autoMemDefrag = nullptr;
    QLineEdit* m_memDefragPercent = nullptr;
    TKXCheckBox* m_clearClipboard = nullptr;
    TKXCheckBox* m_showMemDefragInfo = nullptr;
    TKXCheckBox* m_memDefragWhenIdle = nullptr;
    QLineEdit* m_savePath = nullptr;
    QLineEdit* m_backupPath = nullptr;
};

}  // namespace tessel
