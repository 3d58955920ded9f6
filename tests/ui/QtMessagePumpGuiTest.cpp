#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "ui/QtMessagePump.h"

namespace tessel {
namespace {

class QtMessagePump : public ::testing::Test {
protected:
    int m_argc = 1;
    char m_name[9] = "gui-test";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_application{m_argc, m_argv};
    tessel::QtMessagePump pump;
};

// Posted messages reach their window on the GUI thread, in order, through Qt's own event loop.
TEST_F(QtMessagePump, WorkerPostsArriveOnTheGuiThreadInOrder) {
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

// Messages that queued up before the GUI thread came round to them still arrive when the first
// one's handler opens a modal loop (a message box) and waits in it.
TEST_F(QtMessagePump, AModalLoopInAHandlerReceivesTheMessagesQueuedBehindIt) {
    std::vector<std::int64_t> inModal;
    QEventLoop* modal = nullptr;
    bool modalEndedByTimer = false;
    const platform::WindowHandle window = pump.Loop().CreateWindow([&](platform::WindowMessage& m) {
        if (modal != nullptr) {
            inModal.push_back(m.lParam);
            if (inModal.size() == 2) modal->quit();
            return 0;
        }
        if (m.lParam != 0) return 0;
        QEventLoop loop;
        modal = &loop;
        QTimer::singleShot(10000, &loop, [&] {
            modalEndedByTimer = true;
            loop.quit();
        });
        loop.exec();
        modal = nullptr;
        return 0;
    });
    // All three wait in the queue before Qt's loop runs once.
    for (int i = 0; i < 3; ++i) pump.Loop().PostMessage(window, platform::WM_USER, 0, i);
    QCoreApplication::processEvents();  // the pump runs, and the first handler's modal loop in it

    EXPECT_FALSE(modalEndedByTimer);
    EXPECT_EQ(inModal, (std::vector<std::int64_t>{1, 2}));
}

}  // namespace
}  // namespace tessel
