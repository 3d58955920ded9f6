/*
 * Checks the little-endian helpers: wrapper field types that keep their bytes in little-endian
 * order inside structs, bounds-checked readers and writers at an offset, and the
 * ByteWriter/ByteReader pair, whose reader stays failed once it has read past the end.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/ByteOrder.h"

namespace tessel {
namespace {

struct Sample {
    LeI32 temperature;
    LeU16 kind;
    std::uint8_t flag;
    LeU64 stamp;
};
// 4 + 2 + 1 + 8 = 15 bytes proves the wrappers add no padding or alignment. Standard layout lets
// StructBytes and ReadStruct treat the struct as its raw bytes.
static_assert(sizeof(Sample) == 15 && std::is_standard_layout_v<Sample>);

TEST(ByteOrder, FieldsAreLittleEndianWhateverTheHost) {
    Sample sample{};
    sample.temperature = -2;
    sample.kind = 0x1234;
    sample.flag = 7;
    sample.stamp = 0x0102030405060708ULL;
    const auto bytes = StructBytes(sample);
    // -2 as 32-bit two's complement is FE FF FF FF. 0x1234 is stored as 34 12 and the stamp's
    // bytes are reversed.
    const std::array<std::uint8_t, 15> expected = {0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 7, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin()));

    const auto back = ReadStruct<Sample>(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->temperature.Get(), -2);
    EXPECT_EQ(back->stamp.Get(), 0x0102030405060708ULL);
    // One byte short of sizeof(Sample) gives an empty result.
    EXPECT_FALSE(ReadStruct<Sample>(std::span(expected).first(14)));
}

TEST(ByteOrder, ReadersRefuseBytesThatAreNotThere) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    EXPECT_EQ(ReadLe32(bytes, 0), 0x04030201u);
    EXPECT_EQ(ReadLe32(bytes, 1), 0x05040302u);
    // Offset 2 plus 4 bytes needs 6 bytes, and only 5 are there.
    EXPECT_FALSE(ReadLe32(bytes, 2));
    EXPECT_FALSE(ReadLe16(bytes, 5));
    EXPECT_FALSE(ReadLe16(bytes, SIZE_MAX));  // no overflow in the bounds check
    EXPECT_FALSE(ReadLe64(bytes, 0));

    std::array<std::uint8_t, 4> out{};
    EXPECT_TRUE(WriteLe<std::uint16_t>(out, 2, 0xBEEF));
    // Offset 1 plus 4 bytes exceeds 4. The final comparison shows that failed writes leave the
    // array untouched.
    EXPECT_FALSE(WriteLe<std::uint32_t>(out, 1, 1));
    EXPECT_FALSE(WriteLe<std::uint32_t>(out, SIZE_MAX, 1));
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0, 0, 0xEF, 0xBE}));
}

TEST(ByteOrder, ReaderFailsOnceAndStaysFailed) {
    ByteWriter writer;
    writer.U32(0xAABBCCDD);
    writer.U16(7);
    writer.Text("KX");
    const auto data = writer.Take();
    ASSERT_EQ(data.size(), 8u);

    ByteReader reader(data);
    EXPECT_EQ(reader.U32(), 0xAABBCCDDu);
    EXPECT_EQ(reader.U16(), 7u);
    EXPECT_EQ(AsText(reader.Bytes(2)), "KX");
    EXPECT_TRUE(reader.Ok());
    // Reading past the end yields 0 and clears Ok. Later reads, even of zero bytes, return nothing
    // and keep it cleared.
    EXPECT_EQ(reader.U8(), 0u);  // past the end
    EXPECT_FALSE(reader.Ok());
    EXPECT_TRUE(reader.Bytes(0).empty());
    EXPECT_FALSE(reader.Ok());
}

}  // namespace
}  // namespace tessel
