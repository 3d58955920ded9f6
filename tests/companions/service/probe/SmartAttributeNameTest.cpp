#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "probe/SmartData.h"

namespace tessel::probe {
namespace {

// The names the disk-health window shows, written out once more by hand: a row lost, moved or
// mistyped in the decoder's table shows here as one wrong id.
const std::map<int, std::string> kNamedAttributes = {
    {0x01, "底层数据读取错误率"},
    {0x02, "读写通量性能"},
    {0x03, "主轴起旋时间"},
    {0x04, "启停计数"},
    {0x05, "重映射扇区计数"},
    {0x07, "寻道错误率"},
    {0x08, "寻道性能"},
    {0x09, "通电时间"},
    {0x0A, "主轴起旋重试次数"},
    {0x0B, "磁头校准重试计数"},
    {0x0C, "通电周期计数"},
    {0x0D, "软件读取错误率"},
    {0xAA, "可用预留空间"},
    {0xAB, "编程失败计数"},
    {0xAC, "擦除失败计数"},
    {0xAD, "平均擦写次数"},
    {0xAE, "意外断电计数"},
    {0xB1, "磨损平衡计数"},
    {0xB3, "已用预留块总数"},
    {0xB4, "未用预留块总数"},
    {0xB5, "编程失败总数"},
    {0xB6, "擦除失败总数"},
    {0xB7, "SATA降速次数"},
    {0xB8, "端到端错误"},
    {0xBB, "无法校正的错误"},
    {0xBC, "命令超时"},
    {0xBD, "高飞写入"},
    {0xBE, "气流温度"},
    {0xBF, "震动导致的错误率"},
    {0xC0, "断电磁头缩回计数"},
    {0xC1, "磁头加载/卸载计数"},
    {0xC2, "温度"},
    {0xC3, "硬件ECC恢复"},
    {0xC4, "重映射事件计数"},
    {0xC5, "当前待映射扇区计数"},
    {0xC6, "脱机无法校正的扇区计数"},
    {0xC7, "UltraDMA CRC错误计数"},
    {0xC8, "写入错误率"},
    {0xDC, "盘片偏移"},
    {0xDF, "加载/卸载重试计数"},
    {0xE1, "加载/卸载周期计数"},
    {0xE8, "可用预留空间"},
    {0xE9, "介质磨损指标"},
    {0xF0, "磁头飞行时间"},
    {0xF1, "总计写入"},
    {0xF2, "总计读取"},
    {0xFE, "自由坠落保护"},
};

TEST(SmartAttributeName, EveryIdHasItsNameOrTheVendorFallback) {
    for (int id = 0; id <= 0xFF; ++id) {
        const auto named = kNamedAttributes.find(id);
        const std::string expected = named == kNamedAttributes.end() ? "厂商自定义属性" : named->second;
        EXPECT_EQ(SmartAttributeName(static_cast<std::uint8_t>(id)), expected) << "id 0x" << std::hex << id;
    }
}

}  // namespace
}  // namespace tessel::probe
