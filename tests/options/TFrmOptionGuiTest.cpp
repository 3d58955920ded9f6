/*
 * Exercises the TFrmOption dialog for a desktop where only the CPU and disk sensors read. Refusal
 * messages are collected through the context's refuse callback. The tests check where a refused
 * Confirm lands and how the tab stays locked until the bad field is mended. They also check how
 * the standby and display-off choosers adjust each other, and that RestoreDefaults changes only
 * the controls. Show processes pending events so focus and enabled states settle before the
 * checks, and screenshots are saved only when a folder is given.
 */
#include "options/gui/TFrmOption.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

#include "support/QtTestApplication.h"
#include "ui/TKXCheckBox.h"
#include "ui/TKXComboBox.h"

namespace tessel {
namespace {

class TFrmOptionTest : public test::QtApplicationSuite {
protected:
    // A desktop with a CPU and a disk sensor only.
    TFrmOption::Context Context() {
        TFrmOption::Context context;
        context.facts.dataFolder = "/home/user/.local/share/tessel";
        // Zero readings mark sensors that do not read. That is why the graphics and board
        // threshold fields below are disabled.
        context.values = {52, 0, 38, 0, -1};
        context.mode = BoardOrBatteryMode::Board;
        // Records each refusal instead of showing a message box.
        context.refuse = [this](const std::string& message) { m_refusals.push_back(message); };
        return context;
    }
    static void Save(QWidget& widget, const QString& name) {
        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            widget.grab().save(QString::fromUtf8(folder) + "/" + name);
        }
    }
    static void Show(QWidget& dialog) {
        dialog.show();
        dialog.activateWindow();
        QApplication::processEvents();
    }
    // Returns nullptr when the field's widget is not a QLineEdit.
    static QLineEdit* Edit(TFrmOption& dialog, OptionField field) {
        return qobject_cast<QLineEdit*>(dialog.FieldWidget(field));
    }

    std::vector<std::string> m_refusals;
};

TEST_F(TFrmOptionTest, ABadValueIsRefusedOnItsTabWithTheFocusOnIt) {
    TFrmOption dialog(Context(), OptionTab::General);
    Show(dialog);
    auto* tabs = dialog.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 5);
    // Fields of sensors that do not read are off; the others follow the warning box.
    EXPECT_TRUE(Edit(dialog, OptionField::CpuThreshold)->isEnabled());
    EXPECT_FALSE(Edit(dialog, OptionField::GraphicsThreshold)->isEnabled());
    EXPECT_FALSE(Edit(dialog, OptionField::BoardThreshold)->isEnabled());
    EXPECT_TRUE(Edit(dialog, OptionField::DiskThreshold)->isEnabled());

    // Both values are bad; the disk threshold is reported first because its tab comes first.
    Edit(dialog, OptionField::DiskThreshold)->setText("121");
    Edit(dialog, OptionField::Price)->setText("0.05");
    dialog.Confirm();
    EXPECT_EQ(m_refusals, (std::vector<std::string>{std::string(kInvalidValueMessage)}));
    EXPECT_EQ(dialog.CurrentTab(), OptionTab::Warnings) << "the first bad field's tab";
    // Lets the queued focus change arrive before checking focus.
    QApplication::processEvents();
    EXPECT_TRUE(Edit(dialog, OptionField::DiskThreshold)->hasFocus());
    EXPECT_FALSE(dialog.Result().has_value());
    Save(dialog, "options-refused.png");

    // The bad field's tab is not left until it is mended.
    tabs->setCurrentIndex(static_cast<int>(OptionTab::Other));
    EXPECT_EQ(dialog.CurrentTab(), OptionTab::Warnings);
    Edit(dialog, OptionField::DiskThreshold)->setText("60");
    tabs->setCurrentIndex(static_cast<int>(OptionTab::Network));
    EXPECT_EQ(dialog.CurrentTab(), OptionTab::Network);

    // The disk field is mended, so the next Confirm stops at the price.
    dialog.Confirm();
    EXPECT_EQ(dialog.CurrentTab(), OptionTab::PowerSaving) << "the price below 0.1 is refused next";
    Edit(dialog, OptionField::Price)->setText("0.6");
    // With every field valid, the dialog accepts and Result carries the applied settings.
    dialog.Confirm();
    ASSERT_TRUE(dialog.Result().has_value());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Result()->settings.thresholds[static_cast<std::size_t>(WarningSensor::Disk)], 60);
    EXPECT_DOUBLE_EQ(dialog.Result()->settings.pricePerKWh, 0.6);
}

TEST_F(TFrmOptionTest, TheDurationChoosersFollowEachOtherAndDefaultsTouchOnlyTheControls) {
    TFrmOption::Context context = Context();
    // The scheme's times are in seconds, so 1800 is 30 minutes.
    context.scheme = {1800, -2, 0, 1, 1800};  // standby and display off after 30 minutes
    TFrmOption dialog(std::move(context), OptionTab::PowerSaving);
    Show(dialog);
    auto choosers = dialog.findChildren<TKXComboBox*>();
    ASSERT_EQ(choosers.size(), 3);  // the taskbar values, standby, display off
    TKXComboBox* standby = choosers[1];
    TKXComboBox* displayOff = choosers[2];
    EXPECT_EQ(displayOff->currentText().toStdString(), "30 分钟");
    standby->setCurrentIndex(standby->findData(10));
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to act as a user's
    // choice.
    emit standby->activated(standby->currentIndex());
    // A 10-minute standby under a 30-minute display-off pulls the display down to 10.
    EXPECT_EQ(dialog.Form().durations, (Durations{10, 10}));
    displayOff->setCurrentIndex(displayOff->findData(0));
    emit displayOff->activated(displayOff->currentIndex());
    EXPECT_EQ(dialog.Form().durations, (Durations{0, 0})) << "a display that never turns off: standby never";
    Save(dialog, "options-power.png");

    // Defaults are compared with DefaultOptionForm for the same data folder; only the taskbar
    // choice differs.
    dialog.RestoreDefaults();
    OptionFacts facts;
    facts.dataFolder = "/home/user/.local/share/tessel";
    OptionForm expected = DefaultOptionForm(facts);
    expected.taskbarChoice = "CPU温度";  // no stored choice: the chooser shows its first entry
    EXPECT_EQ(dialog.Form(), expected);
    EXPECT_FALSE(dialog.Result().has_value()) << "nothing is applied by the defaults";
}

TEST_F(TFrmOptionTest, EachTabRenders) {
    TFrmOption::Context context = Context();
    // A stored password is set so the test can check it stays out of the field.
    context.settings.proxy = {true, "10.0.0.2", 3128, "user", "secret"};
    context.batteryPresent = true;
    TFrmOption dialog(std::move(context), OptionTab::General);
    Show(dialog);
    auto* tabs = dialog.findChild<QTabWidget*>();
    const char* names[] = {"general", "warnings", "network", "powersave", "other"};
    // Visits each tab in turn and renders it before saving a screenshot.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        ASSERT_EQ(tabs->currentIndex(), i);
        QApplication::processEvents();
        Save(dialog, QString("options-%1.png").arg(names[i]));
    }
    // The chooser lists the battery first on a machine with one.
    auto* chooser = dialog.findChildren<TKXComboBox*>().front();
    EXPECT_EQ(chooser->itemText(0).toStdString(), "电池容量");
    EXPECT_TRUE(chooser->isEnabled());
    dialog.findChildren<TKXCheckBox*>()[2]->SetChecked(false);  // "显示任务栏标尺"
    // The taskbar chooser follows its check box.
    EXPECT_FALSE(chooser->isEnabled()) << "off with its box";
    // The stored password is never put into the field.
    EXPECT_TRUE(dialog.Form().proxyPassword.empty());
}

}  // namespace
}  // namespace tessel
