/*
 * Drives the progress dialog through Qt's event loop. Progress records posted to its handle move
 * the label and bar, other record types go to the forwarding callback, and a ServiceNotBusy record
 * closes the dialog. RunModal blocks until the dialog ends, so every check runs from QTimer
 * callbacks, with a 20 s guard timer to end a dialog that never closes. Prepare is called before
 * each RunModal.
 */
#include "app/gui/TFrmProgress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "ui/Fonts.h"
#include "ui/QtMessagePump.h"

namespace tessel {
namespace {

// Builds a Progress envelope for the given stage out of 13 stages; the other record fields are
// zero.
THardwareEnvelope Progress(int stage) {
    ProgressRecord record{};
    record.stage = stage;
    record.maximum = 13;
    return THardwareEnvelope(RecordType::Progress, EncodeRecord(record));
}

TEST(TFrmProgressGui, FollowsTheStagesForwardsTheRestAndClosesWhenTheServiceIsFree) {
    // These are static because QApplication needs argc and argv to stay valid for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "gui-test";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    InstallProgramFonts();
    QtMessagePump pump;
    std::vector<std::int32_t> forwarded;
    TFrmProgress progress(pump.Loop(), [&](const THardwareEnvelope& envelope) { forwarded.push_back(envelope.type); });

    // The reports arrive through the loop while the window runs modally, as the link posts them.
    std::vector<QString> statuses;
    std::vector<int> bar;
    QTimer::singleShot(0, [&] {
        auto post = [&](THardwareEnvelope envelope) {
            pump.Loop().PostMessage(progress.Handle(), kHardwareRecordMessage, 0, 0,
                                    std::make_unique<THardwareEnvelope>(std::move(envelope)));
        };
        post(Progress(4));
        // A zero-filled Cpu record is not progress, so it goes to the callback. It is the single
        // forwarded type, 5.
        post(THardwareEnvelope(RecordType::Cpu, std::vector<std::uint8_t>(sizeof(TCpuParams))));
        post(Progress(6));
        // After 50 ms the three posted records have been handled, so the label and bar can be
        // sampled.
        QTimer::singleShot(50, [&] {
            statuses.push_back(progress.findChildren<QLabel*>()[0]->text());
            bar.push_back(progress.findChild<QProgressBar*>()->value());
            const QImage image = progress.grab().toImage();
            // Samples the bottom-centre pixel, 4 pixels above the edge.
            EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 4), QColor(Qt::white))
                << "the window paints its own background";
            pump.Loop().PostMessage(
                progress.Handle(), kHardwareRecordMessage, 0, 0,
                std::make_unique<THardwareEnvelope>(RecordType::ServiceNotBusy, std::vector<std::uint8_t>{}));
        });
    });
    // A generous bound: a window that never closes fails the test instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &progress, &QDialog::reject);
    guard.start(20000);
    progress.Prepare();
    progress.RunModal();
    // If the guard is still running, the dialog ended on ServiceNotBusy, not on a timeout.
    EXPECT_TRUE(guard.isActive()) << "the window closed on the service's 254";
    EXPECT_EQ(forwarded, std::vector<std::int32_t>{5});
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], QString::fromUtf8("Tessel正在检测温度传感器")) << "stage 6 keeps the text of stage 4";
    // The bar's value is the stage number, 6 of the maximum 13.
    EXPECT_EQ(bar[0], 6);

    // The service was free again before the window could show: it does not show at all.
    progress.Prepare();
    // Delivered directly before RunModal, so RunModal returns without ever showing the dialog.
    progress.HandleRecord(THardwareEnvelope(RecordType::ServiceNotBusy, std::vector<std::uint8_t>{}));
    progress.RunModal();
    EXPECT_FALSE(progress.isVisible());
}

TEST(TFrmProgressGui, AFatalFailureEndsTheModalLoop) {
    static int argc = 1;
    static char name[] = "gui-test";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QtMessagePump pump;
    TFrmProgress progress(pump.Loop(), [](const THardwareEnvelope&) {});
    progress.Prepare();
    // The user cannot close it while the detection runs; a failure of the link can.
    QTimer::singleShot(0, [&] {
        // While detection runs, close is refused, which the visibility check confirms; Abort then
        // ends the modal loop.
        progress.close();
        EXPECT_TRUE(progress.isVisible());
        progress.Abort();
    });
    QTimer guard;
    guard.setSingleShot(true);
    bool guardFired = false;
    // Accepting here only frees a hung loop. guardFired staying false shows that Abort ended it.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        progress.done(QDialog::Accepted);
    });
    guard.start(20000);
    progress.RunModal();
    EXPECT_FALSE(guardFired);
    EXPECT_FALSE(progress.isVisible());
}

}  // namespace
}  // namespace tessel
