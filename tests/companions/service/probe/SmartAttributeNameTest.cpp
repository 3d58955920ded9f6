#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "probe/SmartData.h"

namespace tessel::probe {
namespace {

TEST(SmartAttributeName, KnownIdsHaveTheirNamesAndTheRestTheVendorFallback) {
    struct Case {
        std::uint8_t id;
        const char* name;
    };
    const Case cases[] = {
        {0x01, "底层数据读取错误率"},  // the first of the table
        {0x05, "重映射扇区计数"},     {0xC2, "温度"}, {0xC5, "当前待映射扇区计数"}, {0xFE, "自由坠落保护"},  // the last
        {0x00, "厂商自定义属性"},  // below the table
        {0x06, "厂商自定义属性"},  // a gap inside it
        {0xFF, "厂商自定义属性"},  // beyond it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SmartAttributeName(c.id), c.name) << "id 0x" << std::hex << static_cast<int>(c.id);
    }
}

}  // namespace
}  // namespace tessel::probe
