// A saved scan map: any bytes decode or are refused, a decoded map has a class in 1 … 7 and a
// time for every block and no more blocks than its range holds, encodes back to the same bytes,
// and can be exported and compared with itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "diskcheck/ScanMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto map = tessel::DecodeScanMap(bytes);
    if (!map) return 0;
    if (map->classes.size() != map->latencies.size() || map->blockSize == 0) __builtin_trap();
    if (map->classes.size() > (map->endOffset - map->startOffset + map->blockSize - 1) / map->blockSize)
        __builtin_trap();
    for (const std::uint8_t value : map->classes) {
        if (value < 1 || value > 7) __builtin_trap();
    }
    const auto again = tessel::EncodeScanMap(*map);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    if (!tessel::SlowerSince(*map, *map).empty()) __builtin_trap();
    if (map->classes.size() < 4096) (void)tessel::ScanMapCsv(*map);
    (void)tessel::ScanMapFileName(*map);
    return 0;
}
