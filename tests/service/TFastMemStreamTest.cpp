/*
 * Tests a growable byte stream that has a size, a position, and a capacity that grows ahead of
 * need. Write and Read work at the position. SetSize trims or zero-fills while keeping the memory,
 * and Clear frees it. Tail and then Extend let a caller fill spare capacity in place and then add
 * it to the size.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "service/TFastMemStream.h"

namespace tessel {
namespace {

TEST(TFastMemStream, CapacityGrowsInLargeSteps) {
    struct Case {
        std::size_t requested;
        std::size_t capacity;
    };
    // Requests below 65536 get 65535 extra bytes (1 gives 65536). From 65536 up they get a quarter
    // more (1000000 gives 1250000).
    const Case cases[] = {{1, 65536}, {65535, 131070}, {65536, 81920}, {1000000, 1250000}};
    for (const auto& c : cases) EXPECT_EQ(TFastMemStream::GrownCapacity(c.requested), c.capacity) << c.requested;

    TFastMemStream stream;
    const std::vector<std::uint8_t> piece(40000, 0x5A);
    stream.Write(piece);
    EXPECT_EQ(stream.Capacity(), 40000u + 65535u);
    stream.Write(piece);  // fits
    EXPECT_EQ(stream.Capacity(), 40000u + 65535u);
    stream.Write(piece);  // 120000 bytes requested
    // 120000 is past 65536, so the capacity becomes 120000 times 1.25.
    EXPECT_EQ(stream.Capacity(), 150000u);
    EXPECT_EQ(stream.Size(), 120000u);

    stream.SetSize(0);  // emptied for the next message, memory kept
    EXPECT_EQ(stream.Capacity(), 150000u);
    stream.Clear();
    EXPECT_EQ(stream.Capacity(), 0u);
}

TEST(TFastMemStream, ReadsAndWritesAtItsPosition) {
    TFastMemStream stream;
    const std::array<std::uint8_t, 4> bytes = {1, 2, 3, 4};
    EXPECT_EQ(stream.Write(bytes), 4u);
    stream.SetPosition(2);
    EXPECT_EQ(stream.Write(bytes), 4u);  // overwrites two, appends two
    EXPECT_EQ(stream.Size(), 6u);
    stream.SetPosition(8);
    stream.Write(std::span(bytes).first(1));  // the gap reads as zeros
    EXPECT_EQ(std::vector<std::uint8_t>(stream.Bytes().begin(), stream.Bytes().end()),
              (std::vector<std::uint8_t>{1, 2, 1, 2, 3, 4, 0, 0, 1}));

    stream.SetPosition(7);
    std::array<std::uint8_t, 5> out{};
    // From position 7 only the last two of the nine bytes are read, 0 then 1. The position then
    // sits at the end and reads nothing.
    EXPECT_EQ(stream.Read(out), 2u);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(stream.Read(out), 0u);

    stream.SetSize(3);
    // Shrinking below the position pulls the position back to the new size.
    EXPECT_EQ(stream.Position(), 3u);
    stream.SetSize(5);  // grown again with zeros, not with the old bytes
    EXPECT_EQ(std::vector<std::uint8_t>(stream.Bytes().begin(), stream.Bytes().end()),
              (std::vector<std::uint8_t>{1, 2, 1, 0, 0}));
}

TEST(TFastMemStream, TailIsFilledInPlaceAndExtendAddsIt) {
    TFastMemStream stream;
    const std::array<std::uint8_t, 3> head = {1, 2, 3};
    stream.Write(head);
    // Tail reserves room past the size and returns a writable span over it without changing the
    // size.
    const auto tail = stream.Tail(100000);
    ASSERT_EQ(tail.size(), 100000u);
    EXPECT_GE(stream.Capacity(), 100003u);
    EXPECT_EQ(stream.Size(), 3u);  // nothing added before Extend
    tail[0] = 9;
    tail[1] = 8;
    stream.Extend(2);
    EXPECT_EQ(std::vector<std::uint8_t>(stream.Bytes().begin(), stream.Bytes().end()),
              (std::vector<std::uint8_t>{1, 2, 3, 9, 8}));
    EXPECT_EQ(stream.Position(), 3u);
    // Extending past the capacity throws and leaves the size as it was.
    EXPECT_THROW(stream.Extend(stream.Capacity()), std::length_error);
    EXPECT_EQ(stream.Size(), 5u);
}

}  // namespace
}  // namespace tessel
