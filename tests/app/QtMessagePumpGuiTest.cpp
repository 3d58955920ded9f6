#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "app/gui/QtMessagePump.h"

namespace tessel {
namespace {

// Posted messages reach their window on the GUI thread, in order, through Qt's own event loop.
TEST(QtMessagePump, WorkerPostsArriveOnTheGuiThreadInOrder) {
    int argc = 1;
    char name[] = "gui-test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QtMessagePump pump;

    std::vector<std::int64_t> received;
    bool allOnGuiThread = true;
    QEventLoop wait;
    const auto gui = std::this_thread::get_id();
    const platform::WindowHandle window = pump.Loop().CreateWindow([&](platform::WindowMessage& m) {
        allOnGuiThread &= std::this_thread::get_id() == gui;
        received.push_back(m.lParam);
        if (received.size() == 200) wait.quit();
        return 0;
    });
    std::jthread worker([&] {
        for (int i = 0; i < 200; ++i) pump.Loop().PostMessage(window, platform::WM_USER + 0x99, 0, i);
    });
    QTimer::singleShot(20000, &wait, &QEventLoop::quit);  // bound, never reached when it works
    wait.exec();
    worker.join();

    ASSERT_EQ(received.size(), 200u);
    for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], static_cast<std::int64_t>(i));
    EXPECT_TRUE(allOnGuiThread);
}

}  // namespace
}  // namespace tessel
