// The disk health reply from the service: any bytes decode or are refused by length, the count
// stays within the table, and every grid cell, colour and verdict can be made from what decoded.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hardware/SmartHealth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto attributes = tessel::DecodeSmartReply(bytes);
    if (size < sizeof(tessel::TSmartReply)) {
        if (attributes) __builtin_trap();
        return 0;
    }
    if (!attributes || attributes->size() > tessel::kSmartAttributeSlots) __builtin_trap();
    for (const tessel::SmartAttribute& attribute : *attributes) {
        for (int column = 0; column < tessel::kSmartColumnCount; ++column) {
            (void)tessel::SmartCellText(attribute, column);
            (void)tessel::SmartCellColour(attribute, column);
        }
    }
    for (const auto kind : {tessel::DiskKind::Ata, tessel::DiskKind::Nvme}) {
        const tessel::DiskHealth health = tessel::AssessDiskHealth(*attributes, kind);
        // Acknowledging what warns takes the warnings away.
        const tessel::DiskHealth again = tessel::AssessDiskHealth(*attributes, kind, health.acknowledgeable);
        if (!again.acknowledgeable.empty()) __builtin_trap();
    }
    return 0;
}
