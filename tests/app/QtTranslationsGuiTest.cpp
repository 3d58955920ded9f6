/*
 * Checks that InstallQtTranslations gives the running application Qt's own Chinese strings. It
 * first translates one QFileDialog string directly, then finds that translated label inside a save
 * dialog built by Qt.
 */
#include "app/gui/QtTranslations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>

#include "support/QtTestApplication.h"

namespace tessel {
namespace {

class QtTranslationsGui : public test::QtApplicationSuite {};

TEST_F(QtTranslationsGui, QtsOwnDialogsSpeakChinese) {
    ASSERT_TRUE(InstallQtTranslations(*QCoreApplication::instance()));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8("查找范围："));
    // Qt's own file dialog, as the program opens it to save a capture.
    QFileDialog dialog(nullptr, QString(), QString(), QString());
    // DontUseNativeDialog makes Qt build the dialog from its own widgets, so the label exists as a
    // QLabel child that findChildren can search.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    bool chinese = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == QString::fromUtf8("查找范围：")) chinese = true;
    }
    EXPECT_TRUE(chinese) << "the 'Look in' label is translated";
}

}  // namespace
}  // namespace tessel
