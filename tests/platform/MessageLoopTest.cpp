#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"

namespace tessel::platform {
namespace {

// A heap parameter that reports when it is freed.
class Tracked final : public MessageParameter {
public:
    Tracked(std::atomic<int>& freed, int number) : m_freed(freed), value(number) {}
    ~Tracked() override { ++m_freed; }
    std::atomic<int>& m_freed;
    int value;
};

TEST(MessageLoop, DeliversInPostingOrderOnPump) {
    MessageLoop loop;
    std::vector<std::int64_t> seen;
    const WindowHandle window = loop.CreateWindow([&](WindowMessage& m) {
        seen.push_back(m.lParam);
        return 0;
    });
    ASSERT_NE(window, 0u);
    EXPECT_LE(window, 0x7FFFFFFFu);
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(loop.PostMessage(window, WM_USER + 0x99, 0, i));
    EXPECT_TRUE(seen.empty());  // nothing runs before the loop's thread pumps
    EXPECT_EQ(loop.Pump(), 50u);
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(MessageLoop, NestedLoopOfAHandlerGoesOnWithTheMessagesBehindIt) {
    // A handler that runs a modal window pumps in a nested loop: the messages queued behind its
    // own come next, in order, and none is left for after the modal window.
    MessageLoop loop;
    std::vector<std::int64_t> seen;
    std::vector<std::int64_t> seenInNested;
    bool nested = false;
    const WindowHandle window = loop.CreateWindow([&](WindowMessage& m) {
        (nested ? seenInNested : seen).push_back(m.lParam);
        if (m.lParam == 1) {
            nested = true;
            loop.PostMessage(m.window, WM_USER, 0, 100);  // arrives while the modal window is open
            while (seenInNested.empty() || seenInNested.back() != 100) loop.Pump();
            nested = false;
        }
        return 0;
    });
    for (int i = 0; i < 5; ++i) loop.PostMessage(window, WM_USER, 0, i);
    loop.Pump();
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(seenInNested, (std::vector<std::int64_t>{2, 3, 4, 100}));
}

TEST(MessageLoop, PostsFromManyThreadsKeepEachThreadsOrder) {
    MessageLoop loop;
    std::vector<std::vector<std::int64_t>> perThread(4);
    const WindowHandle window = loop.CreateWindow([&](WindowMessage& m) {
        perThread[m.wParam].push_back(m.lParam);
        return 0;
    });
    std::vector<std::jthread> posters;
    for (std::uint64_t t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) loop.PostMessage(window, WM_USER, t, i);
        });
    }
    posters.clear();
    loop.Pump();
    for (const auto& sequence : perThread) {
        ASSERT_EQ(sequence.size(), 500u);
        for (std::size_t i = 0; i < sequence.size(); ++i) EXPECT_EQ(sequence[i], static_cast<std::int64_t>(i));
    }
}

TEST(MessageLoop, ParametersOfMessagesForVanishedWindowsAreFreed) {
    std::atomic<int> freed{0};
    MessageLoop loop;
    int received = 0;
    std::unique_ptr<MessageParameter> kept;
    const WindowHandle keeper = loop.CreateWindow([&](WindowMessage& m) {
        received = m.Parameter<Tracked>()->value;
        kept = std::move(m.parameter);  // the receiver owns it now
        return 0;
    });
    const WindowHandle doomed = loop.CreateWindow([](WindowMessage&) { return 0; });

    // No such window: refused, and the parameter does not leak.
    EXPECT_FALSE(loop.PostMessage(0x1234, WM_USER, 0, 0, std::make_unique<Tracked>(freed, 1)));
    EXPECT_EQ(freed, 1);

    // The window goes while its message waits in the queue.
    EXPECT_TRUE(loop.PostMessage(doomed, WM_USER, 0, 0, std::make_unique<Tracked>(freed, 2)));
    loop.DestroyWindow(doomed);
    EXPECT_TRUE(loop.PostMessage(keeper, WM_USER, 0, 0, std::make_unique<Tracked>(freed, 3)));
    EXPECT_EQ(loop.Pump(), 1u);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(received, 3);
    kept.reset();
    EXPECT_EQ(freed, 3);

    // Messages still queued when the loop itself goes are freed too.
    {
        MessageLoop shortLived;
        const WindowHandle w = shortLived.CreateWindow([](WindowMessage&) { return 0; });
        shortLived.PostMessage(w, WM_USER, 0, 0, std::make_unique<Tracked>(freed, 4));
    }
    EXPECT_EQ(freed, 4);
}

TEST(MessageLoop, SendFromAWorkerWaitsForTheLoopThread) {
    MessageLoop loop;
    std::thread::id handledOn;
    const WindowHandle window = loop.CreateWindow([&](WindowMessage& m) {
        handledOn = std::this_thread::get_id();
        return m.lParam * 2;
    });
    std::optional<std::int64_t> result;
    bool invoked = false;
    std::jthread worker([&] {
        WindowMessage message;
        message.message = WM_USER + 1;
        message.lParam = 21;
        result = loop.SendMessage(window, std::move(message));
        invoked = loop.Invoke([&] { EXPECT_TRUE(loop.OnLoopThread()); });
    });
    while (!invoked) loop.PumpFor(std::chrono::milliseconds(50));
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(handledOn, std::this_thread::get_id());

    // On the loop's own thread a send runs at once; to a missing window it yields nothing.
    WindowMessage direct;
    direct.lParam = 5;
    EXPECT_EQ(loop.SendMessage(window, std::move(direct)), 10);
    EXPECT_FALSE(loop.SendMessage(0x55, WindowMessage{}));
}

TEST(MessageLoop, SendTimesOutWhileTheLoopDoesNotPumpAndReportsHung) {
    MessageLoop loop;
    const WindowHandle window = loop.CreateWindow([](WindowMessage&) { return 1; });
    std::optional<std::int64_t> result = 7;
    std::jthread worker([&] { result = loop.SendMessage(window, WindowMessage{}, std::chrono::milliseconds(20)); });
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(loop.IsHung(std::chrono::milliseconds(0)));
    EXPECT_FALSE(loop.IsHung(std::chrono::hours(1)));
    loop.Pump();  // the late message is still handled; its waiter has gone
    EXPECT_FALSE(loop.IsHung(std::chrono::milliseconds(0)));
}

TEST(MessageLoop, WakeIsCalledOncePerBatch) {
    std::atomic<int> wakes{0};
    MessageLoop loop([&] { ++wakes; });
    const WindowHandle window = loop.CreateWindow([](WindowMessage&) { return 0; });
    loop.PostMessage(window, WM_USER);
    loop.PostMessage(window, WM_USER);
    EXPECT_EQ(wakes, 1);
    loop.Pump();
    loop.PostMessage(window, WM_USER);
    EXPECT_EQ(wakes, 2);
}

}  // namespace
}  // namespace tessel::platform
