// EDID blocks of any length and content, as a display or a broken adapter might hand them to the
// kernel. Each input is decoded as it is, and once more with the fixed header and a right checksum
// so that the descriptors behind them are reached too. A block that decodes must give texts that
// fit their record fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "probe/Edid.h"

namespace {

void Decode(std::span<const std::uint8_t> bytes) {
    const auto edid = tessel::probe::DecodeEdid(bytes);
    if (!edid) return;
    if (!edid->manufacturerId.empty() && edid->manufacturerId.size() != 3) __builtin_trap();
    const tessel::probe::MonitorSource source{"Maker", "1920x1080"};
    const auto record = tessel::probe::MonitorRecord(*edid, source);
    if (record.productName.bytes.back() != 0 || record.screenSize.bytes.back() != 0) __builtin_trap();
    (void)tessel::probe::MonitorSummaryText(*edid, source);
    (void)tessel::probe::EdidDiagonalInches(*edid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Decode(std::span<const std::uint8_t>(data, size));
    if (size < 128) return 0;
    std::vector<std::uint8_t> block(data, data + size);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), block.begin());
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 127; ++i) sum = static_cast<std::uint8_t>(sum + block[i]);
    block[127] = static_cast<std::uint8_t>(0x100 - sum);
    Decode(block);
    return 0;
}
