/*
 * Tests the pipe markers and TWriteQueue. A marker is 16 bytes: a little-endian size of 16,
 * 'MAGC', a four-byte kind, and 'MAGC' again. Enqueue sends a buffer under 65535 bytes as one
 * entry. Otherwise it frames the buffer with a start and an end marker and cuts the data into
 * pieces of at most 65534 bytes. Empty buffers, and buffers that would read as a marker, are
 * framed too. DataSize counts each entry plus 28 bytes, and Dequeue hands entries out in order.
 * Waiters block until there is data, the queue is empty, or a stop is requested.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "service/PipeFraming.h"
#include "service/TWriteQueue.h"

namespace tessel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr auto kStartArray = EncodePipeMarker(kStartMarker);
constexpr auto kEndArray = EncodePipeMarker(kEndMarker);
const Bytes kStart(kStartArray.begin(), kStartArray.end());
const Bytes kEnd(kEndArray.begin(), kEndArray.end());

Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    // The i / 251 term breaks the 256-byte period of i * 7, so a piece shifted by a multiple of
    // 256 bytes still shows up as different.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

Bytes Next(TWriteQueue& queue) {
    const auto entry = queue.Dequeue();
    // Gives an empty vector when the queue has nothing.
    return entry ? Bytes(entry->Bytes().begin(), entry->Bytes().end()) : Bytes{};
}

std::vector<Bytes> Drain(TWriteQueue& queue) {
    std::vector<Bytes> entries;
    while (auto entry = queue.Dequeue()) entries.emplace_back(entry->Bytes().begin(), entry->Bytes().end());
    return entries;
}

TEST(PipeFraming, MarkersHaveTheirBytes) {
    EXPECT_EQ(kStart, (Bytes{16, 0, 0, 0, 'M', 'A', 'G', 'C', 'S', 'T', 'M', 'B', 'M', 'A', 'G', 'C'}));
    EXPECT_EQ(kEnd, (Bytes{16, 0, 0, 0, 'M', 'A', 'G', 'C', 'E', 'T', 'M', 'B', 'M', 'A', 'G', 'C'}));
    EXPECT_EQ(DecodePipeMarker(kStart), kStartMarker);
    EXPECT_EQ(DecodePipeMarker(kEnd), kEndMarker);

    Bytes otherKind = kStart;
    otherKind[8] = 'X';
    // An unknown kind still decodes: the kind bytes 'X','T','M','B' come back as a little-endian
    // 32-bit value.
    EXPECT_EQ(DecodePipeMarker(otherKind), 0x424D5458u);
    Bytes wrongSize = kStart;
    wrongSize[0] = 17;
    Bytes wrongMagic = kStart;
    wrongMagic[15] = 'c';
    Bytes longer = kStart;
    longer.push_back(0);
    // Rejected: a size field of 17, a wrong last magic byte, 17 bytes, and 15 bytes.
    for (const auto& data : {wrongSize, wrongMagic, longer, Bytes(kStart.begin(), kStart.end() - 1)}) {
        EXPECT_FALSE(DecodePipeMarker(data)) << data.size() << " bytes";
    }
}

TEST(TWriteQueue, SplitsBuffersOfSixtyFiveThousandFiveHundredThirtyFiveBytesAndMore) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> entries;  // sizes of the queued pipe messages
        bool readsAsMarker = false;        // the buffer is an end marker's bytes
    };
    // 65534 is the largest single entry, and 65535 is framed as 65534 plus 1. The last case is a
    // 16-byte buffer equal to the end marker. It is framed and split 15 plus 1, so no data entry
    // reads as a marker.
    const Case cases[] = {
        {1, {1}},
        {16, {16}},
        {65534, {65534}},
        {65535, {16, 65534, 1, 16}},
        {65536, {16, 65534, 2, 16}},
        {std::size_t{2} * 65534, {16, 65534, 65534, 16}},
        {std::size_t{2} * 65534 + 5, {16, 65534, 65534, 5, 16}},
        {0, {16, 16}},  // an empty message goes as two markers
        {16, {16, 15, 1, 16}, true},
    };
    for (const auto& c : cases) {
        TWriteQueue queue;
        const Bytes buffer = c.readsAsMarker ? kEnd : Pattern(c.size);
        queue.Enqueue(buffer);

        std::int64_t expectedSize = 0;
        // For 65535 that is (16+28)+(65534+28)+(1+28)+(16+28) = 65735.
        for (const auto size : c.entries) expectedSize += static_cast<std::int64_t>(size) + 28;
        EXPECT_EQ(queue.DataSize(), expectedSize) << c.size;
        EXPECT_EQ(queue.Count(), c.entries.size()) << c.size;

        const auto entries = Drain(queue);
        ASSERT_EQ(entries.size(), c.entries.size()) << c.size;
        Bytes joined;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].size(), c.entries[i]) << c.size << " entry " << i;
            // Markers are left out when rebuilding the data. A single entry is the data itself.
            if (c.entries.size() > 1 && (i == 0 || i + 1 == entries.size())) continue;
            joined.insert(joined.end(), entries[i].begin(), entries[i].end());
        }
        if (c.entries.size() > 1) {
            EXPECT_EQ(entries.front(), kStart) << c.size;
            EXPECT_EQ(entries.back(), kEnd) << c.size;
        }
        EXPECT_EQ(joined, buffer) << c.size;
        EXPECT_EQ(queue.DataSize(), 0);
        EXPECT_TRUE(queue.Empty());
    }
}

TEST(TWriteQueue, ABufferHandedOverIsQueuedWithoutACopy) {
    for (const std::size_t size : {std::size_t{16}, std::size_t{65534}, std::size_t{3} * 65534 + 9}) {
        TWriteQueue queue;
        Bytes buffer = Pattern(size);
        const Bytes expected = buffer;
        const std::uint8_t* const memory = buffer.data();
        queue.Enqueue(std::move(buffer));

        // The pieces are views of the very memory handed over, in order and whole.
        Bytes joined;
        const std::uint8_t* next = memory;
        while (auto entry = queue.Dequeue()) {
            // Only the framed size has markers to skip. For the other sizes every entry is data
            // and must be checked.
            if (DecodePipeMarker(entry->Bytes()) && size > 65534) continue;
            EXPECT_EQ(entry->Bytes().data(), next) << size;
            next += entry->Size();
            joined.insert(joined.end(), entry->Bytes().begin(), entry->Bytes().end());
        }
        EXPECT_EQ(joined, expected) << size;
        EXPECT_EQ(queue.DataSize(), 0);
    }
}

TEST(TWriteQueue, KeepsOrderAndCountsWhatIsLeft) {
    TWriteQueue queue;
    EXPECT_TRUE(queue.Empty());
    EXPECT_FALSE(queue.Dequeue());
    queue.Enqueue(Bytes{1});
    queue.Enqueue(Bytes{2, 2});
    queue.Enqueue(Pattern(70000));
    EXPECT_FALSE(queue.Empty());
    EXPECT_EQ(Next(queue), Bytes{1});
    // After the first entry come {2,2}, then the 70000-byte buffer: start marker, 65534, then
    // 70000 - 65534 = 4466, then end marker.
    EXPECT_EQ(queue.DataSize(), (2 + 28) + (16 + 28) + (65534 + 28) + (4466 + 28) + (16 + 28));
    EXPECT_EQ(Next(queue), (Bytes{2, 2}));
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.DataSize(), 0);
    // An empty queue satisfies WaitForEmpty at once, even with no time to wait.
    EXPECT_TRUE(queue.WaitForEmpty(0ms));
}

TEST(TWriteQueue, WaitersWakeForDataEmptinessAndStop) {
    TWriteQueue queue;
    std::atomic<bool> stop{false};
    std::atomic<int> sawData{-1};
    std::thread consumer([&] { sawData = queue.WaitForData(stop) ? 1 : 0; });
    queue.Enqueue(Bytes{5});
    consumer.join();
    EXPECT_EQ(sawData, 1);

    std::atomic<bool> emptied{false};
    // WaitForEmpty returns when Dequeue takes the last entry.
    std::thread flusher([&] { emptied = queue.WaitForEmpty(std::chrono::minutes(1)); });
    EXPECT_TRUE(queue.Dequeue());
    flusher.join();
    EXPECT_TRUE(emptied);

    std::thread stopped([&] { sawData = queue.WaitForData(stop) ? 1 : 0; });
    stop = true;
    // Calling WakeWaiters after setting the flag lets the blocked waiter check the flag and return
    // false.
    queue.WakeWaiters();
    stopped.join();
    EXPECT_EQ(sawData, 0);
}

}  // namespace
}  // namespace tessel
