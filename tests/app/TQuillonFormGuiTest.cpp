/*
 * Drives TQuillonForm through the two callbacks it is given: one gets the auto-start choice on
 * install, the other is called by the never-again link. Shown in a work area, the form sits at the
 * bottom-right, and each of the button and the link hides it. The box is shown only when ShowAt is
 * asked for it. Save writes a screenshot only when TESSEL_SCREENSHOT_DIR is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QCheckBox>
#include <QPushButton>

#include "app/gui/TQuillonForm.h"
#include "monitor/gui/TLinkLabel.h"
#include "support/QtTestApplication.h"

namespace tessel {
namespace {

class QuillonForm : public test::QtApplicationSuite {
protected:
    void Save(QWidget& widget, const char* name) {
        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }
};

TEST_F(QuillonForm, ShowsInTheCornerAndReportsTheBox) {
    std::vector<bool> installs;
    int neverAgain = 0;
    TQuillonForm form(
        {[&installs](bool autoStart) { installs.push_back(autoStart); }, [&neverAgain] { ++neverAgain; }});
    const QRect workArea(0, 0, 1280, 1000);

    form.ShowAt(workArea, true);
    EXPECT_TRUE(form.isVisible());
    // The expected corner is the work area's right and bottom edges less 352 and 239, which gives
    // (928, 761).
    EXPECT_EQ(form.pos(), QPoint(1280 - 350 - 2, 1000 - 237 - 2));
    EXPECT_TRUE(form.AutoStartBox()->isVisible());
    EXPECT_TRUE(form.AutoStartBox()->isChecked());
    Save(form, "promotion");
    form.InstallButton()->click();
    EXPECT_FALSE(form.isVisible());

    // Shown while the program already starts at log-on: no box, so the button asks for nothing.
    form.ShowAt(workArea, false);
    EXPECT_FALSE(form.AutoStartBox()->isVisible());
    form.InstallButton()->click();
    // The hidden box reports false even though it was left checked by the first showing.
    EXPECT_EQ(installs, (std::vector<bool>{true, false}));

    // The user unticks the box.
    form.ShowAt(workArea, true);
    form.AutoStartBox()->setChecked(false);
    form.InstallButton()->click();
    EXPECT_EQ(installs.back(), false);

    form.ShowAt(workArea, true);
    emit form.NeverAgainLink()->clicked();
    EXPECT_EQ(neverAgain, 1);
    EXPECT_FALSE(form.isVisible());
    // The never-again link adds no install report; only the three button clicks did.
    EXPECT_EQ(installs.size(), 3u);
}

}  // namespace
}  // namespace tessel
