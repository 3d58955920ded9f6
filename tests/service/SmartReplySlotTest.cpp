#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "service/SmartReplySlot.h"

namespace tessel {
namespace {

std::vector<std::uint8_t> Reply(std::int32_t count) {
    TSmartReply reply{};
    reply.attributeCount = count;
    reply.raw[0] = -5;
    return EncodeRecord(reply);
}

// The dispatcher keeps offering the reply until the worker has opened its request.
bool DeliverWithin(SmartReplySlot& slot, const std::vector<std::uint8_t>& reply, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!slot.Deliver(reply)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(SmartReplySlot, WorkerOnAnotherThreadReceivesTheReply) {
    SmartReplySlot slot;
    auto buffer = std::make_unique<TSmartReply>();
    std::atomic<bool> received{false};
    std::jthread worker([&](const std::stop_token& stop) {
        auto waiter = slot.Open(*buffer);
        ASSERT_TRUE(waiter.has_value());
        received = waiter->Wait(stop);
    });
    ASSERT_TRUE(DeliverWithin(slot, Reply(7), std::chrono::seconds(30)));
    worker.join();
    EXPECT_TRUE(received);
    EXPECT_EQ(buffer->attributeCount, 7);
    EXPECT_EQ(buffer->raw[0], -5);
}

// A stopped worker stops waiting; once its request is closed, its buffer is never written again
// (under the address sanitizer a write into the freed buffer would fail the test).
TEST(SmartReplySlot, StoppedWorkerGivesUpAndItsBufferIsLeftAlone) {
    SmartReplySlot slot;
    std::atomic<bool> opened{false};
    std::atomic<bool> received{true};
    std::jthread worker([&](const std::stop_token& stop) {
        auto buffer = std::make_unique<TSmartReply>();
        auto waiter = slot.Open(*buffer);
        opened = true;
        ASSERT_TRUE(waiter.has_value());
        received = waiter->Wait(stop);
    });
    while (!opened) std::this_thread::yield();
    worker.request_stop();
    worker.join();
    EXPECT_FALSE(received);
    EXPECT_FALSE(slot.Deliver(Reply(3)));
}

TEST(SmartReplySlot, OneRequestAndOneReplyAtATime) {
    SmartReplySlot slot;
    TSmartReply first{};
    TSmartReply second{};
    {
        auto waiter = slot.Open(first);
        ASSERT_TRUE(waiter.has_value());
        EXPECT_FALSE(slot.Open(second).has_value());
        EXPECT_TRUE(slot.Deliver(Reply(1)));
        // A second reply would change the buffer under the reading worker: it is dropped.
        EXPECT_FALSE(slot.Deliver(Reply(2)));
        EXPECT_TRUE(waiter->Wait({}));
    }
    EXPECT_EQ(first.attributeCount, 1);
    EXPECT_FALSE(slot.Deliver(Reply(3)));

    auto next = slot.Open(second);
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(slot.Deliver(std::vector<std::uint8_t>(sizeof(TSmartReply) - 1, 1)));
    EXPECT_TRUE(slot.Deliver(Reply(4)));
    EXPECT_EQ(second.attributeCount, 4);
    EXPECT_EQ(first.attributeCount, 1);
}

}  // namespace
}  // namespace tessel
