// Raw SMBIOS tables and disk health pages of any length and content: the firmware's structure
// table, ATA IDENTIFY, SMART data and thresholds, and the NVMe health log.
#include <cstddef>
#include <cstdint>
#include <span>

#include "probe/Dmi.h"
#include "probe/SmartData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessel::probe;
    const std::span<const std::uint8_t> bytes(data, size);
    const SmbiosFacts facts = DecodeSmbios(bytes);
    for (const auto& module : facts.memoryDevices) (void)MemoryRecord(module);

    (void)DecodeAtaIdentify(bytes);
    const std::size_t half = size / 2;
    const auto reply = DecodeAtaSmart(bytes.first(half), bytes.subspan(half));
    if (reply.AttributeCount() > 30) __builtin_trap();
    (void)PowerOnHours(reply);
    (void)DecodeNvmeHealth(bytes);
    return 0;
}
