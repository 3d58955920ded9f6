/*
 * Tests that the S.M.A.R.T. helper serves queued drive requests one at a time. A request reaches
 * the `send` callback, and its reply arrives through `SmartReplySlot::Deliver`. The answer comes
 * back to the requesting window as a `kSmartReplyMessage` once the main loop is pumped. The tests
 * also check that a request unanswered after ten seconds on the manual clock completes empty and
 * the queue moves on, and that withdrawn windows and a destroyed helper leave later replies
 * undelivered.
 */
#include "hardware/TSmartInfoHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace tessel {
namespace {

// Builds the encoded bytes of a reply with `count` attributes whose first raw value is `firstRaw`,
// so each answer can be told apart by that value.
std::vector<std::uint8_t> Reply(std::int32_t count, std::int64_t firstRaw) {
    TSmartReply reply{};
    reply.attributeCount = count;
    reply.raw[0] = firstRaw;
    return EncodeRecord(reply);
}

// The main thread's side: the loop that carries requests and answers, the slot the dispatcher
// fills, a window that collects the answers, and the drives the service was asked for.
class SmartInfoHelperTest : public ::testing::Test {
protected:
    SmartInfoHelperTest() {
        m_window = m_loop.CreateWindow([this](platform::WindowMessage& message) -> std::int64_t {
            // Every other message the window receives is ignored; only a `SmartTableResult`
            // parameter is recorded as an answer.
            if (message.message != kSmartReplyMessage) return 0;
            if (auto* result = message.Parameter<SmartTableResult>()) {
                m_answers.push_back(
                    {result->driveNumber, result->answered, result->reply->AttributeCount(), result->reply->raw[0]});
            }
            return 0;
        });
    }
    std::unique_ptr<TSmartInfoHelper> MakeHelper() {
        TSmartInfoHelper::Context context;
        context.loop = &m_loop;
        context.slot = &m_slot;
        context.clock = &m_clock;
        // Records the drive number instead of contacting a service, so the tests can count and
        // order what was asked.
        context.send = [this](std::int32_t drive) { m_asked.push_back(drive); };
        return std::make_unique<TSmartInfoHelper>(std::move(context));
    }
    // Pumps the loop until `asked` requests reached the service (the worker runs on its own).
    bool PumpUntilAsked(std::size_t asked) {
        // At most 3000 rounds of 10 ms, about 30 seconds, before giving up and returning false.
        for (int round = 0; round < 3000 && m_asked.size() < asked; ++round)
            m_loop.PumpFor(std::chrono::milliseconds(10));
        return m_asked.size() >= asked;
    }
    bool PumpUntilAnswered(std::size_t answers) {
        for (int round = 0; round < 3000 && m_answers.size() < answers; ++round) {
            m_loop.PumpFor(std::chrono::milliseconds(10));
        }
        return m_answers.size() >= answers;
    }

    struct Answer {
        std::int32_t drive;
        bool answered;
        std::size_t count;
        std::int64_t firstRaw;
    };
    platform::MessageLoop m_loop;
    SmartReplySlot m_slot;
    ManualClock m_clock;
    platform::WindowHandle m_window = 0;
    std::vector<std::int32_t> m_asked;
    std::vector<Answer> m_answers;
};

TEST_F(SmartInfoHelperTest, RequestsAreServedInOrderOneAtATime) {
    auto helper = MakeHelper();
    helper->Request(1, m_window);
    helper->Request(0, m_window);
    helper->Request(1, m_window);  // the same disk again is asked again
    // Three requests are queued, yet only the first drive may reach the service before a reply
    // comes.
    ASSERT_TRUE(PumpUntilAsked(1));
    EXPECT_EQ(m_asked, std::vector<std::int32_t>{1});  // the next waits for this answer
    for (std::int64_t raw : {11, 22, 33}) {
        ASSERT_TRUE(m_slot.Deliver(Reply(3, raw)));
        // Raw values 11, 22 and 33 divided by 11 give the answer counts 1, 2 and 3 to wait for.
        ASSERT_TRUE(PumpUntilAnswered(static_cast<std::size_t>(raw / 11)));
        if (raw < 33) {
            // After the first and second replies the next request goes out, so the count of asked
            // drives becomes 2, then 3.
            ASSERT_TRUE(PumpUntilAsked(static_cast<std::size_t>(raw / 11 + 1)));
        }
    }
    EXPECT_EQ(m_asked, (std::vector<std::int32_t>{1, 0, 1}));
    ASSERT_EQ(m_answers.size(), 3u);
    EXPECT_EQ(m_answers[0].drive, 1);
    EXPECT_EQ(m_answers[1].drive, 0);
    EXPECT_EQ(m_answers[1].firstRaw, 22);
    EXPECT_TRUE(m_answers[2].answered);
    EXPECT_EQ(m_answers[2].count, 3u);
}

TEST_F(SmartInfoHelperTest, UnansweredRequestCompletesEmptyAfterTenSecondsAndTheLateReplyIsDropped) {
    auto helper = MakeHelper();
    helper->Request(2, m_window);
    helper->Request(0, m_window);
    ASSERT_TRUE(PumpUntilAsked(1));
    // Waits until the helper is blocked on the clock, so the advances below fall inside its
    // ten-second wait.
    ASSERT_TRUE(m_clock.WaitForWaiters(1, std::chrono::seconds(30)));
    // 9999 ms is one short of the timeout; the further millisecond below reaches exactly ten
    // seconds.
    m_clock.Advance(std::chrono::milliseconds(9999));
    m_loop.PumpFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(m_answers.empty()) << "still waiting before ten seconds";
    m_clock.Advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(PumpUntilAnswered(1));
    EXPECT_EQ(m_answers[0].drive, 2);
    EXPECT_FALSE(m_answers[0].answered);
    EXPECT_EQ(m_answers[0].count, 0u);

    // The queue moves on; the next request is served as usual.
    ASSERT_TRUE(PumpUntilAsked(2));
    ASSERT_TRUE(m_slot.Deliver(Reply(5, 44)));
    ASSERT_TRUE(PumpUntilAnswered(2));
    EXPECT_TRUE(m_answers[1].answered);
    EXPECT_EQ(m_answers[1].firstRaw, 44);
    // A reply nobody waits for any more goes nowhere.
    EXPECT_FALSE(m_slot.Deliver(Reply(5, 55)));
}

TEST_F(SmartInfoHelperTest, WithdrawnRequestsAreNotAskedAndAnAnswerForAClosedWindowIsDropped) {
    auto helper = MakeHelper();
    const platform::WindowHandle closing = m_loop.CreateWindow([](platform::WindowMessage&) { return 0; });
    helper->Request(0, closing);
    helper->Request(1, closing);
    helper->Request(2, m_window);
    ASSERT_TRUE(PumpUntilAsked(1));
    helper->Withdraw(closing);
    m_loop.DestroyWindow(closing);
    // Drive 1 was withdrawn and drive 0 is already in flight, so only drive 2's request is still
    // queued.
    EXPECT_EQ(helper->Queued(), 1u);
    // The answer to the closed window's request in flight: its message finds no window.
    ASSERT_TRUE(m_slot.Deliver(Reply(1, 7)));
    ASSERT_TRUE(PumpUntilAsked(2));
    EXPECT_EQ(m_asked, (std::vector<std::int32_t>{0, 2}));
    ASSERT_TRUE(m_slot.Deliver(Reply(1, 8)));
    ASSERT_TRUE(PumpUntilAnswered(1));
    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_EQ(m_answers[0].drive, 2);
}

TEST_F(SmartInfoHelperTest, StopsWhileWaitingForAReply) {
    auto helper = MakeHelper();
    helper->Request(0, m_window);
    helper->Request(1, m_window);
    ASSERT_TRUE(PumpUntilAsked(1));
    ASSERT_TRUE(m_clock.WaitForWaiters(1, std::chrono::seconds(30)));
    // Destroying the helper must end its wait without the manual clock moving.
    helper.reset();  // returns without the clock moving
    m_loop.Pump();
    EXPECT_TRUE(m_answers.empty());
    // Nothing waits any more, so the slot refuses the reply.
    EXPECT_FALSE(m_slot.Deliver(Reply(1, 1)));
}

}  // namespace
}  // namespace tessel
