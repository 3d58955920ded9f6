// Replay scripts: any bytes either play or are refused with a ReplayScriptError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/RecordPrinter.h"
#include "engine/ReplayScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto script =
            tessel::service::ParseReplayScript(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const auto& record : script.records) (void)tessel::service::FormatRecord(record.type, record.bytes);
    } catch (const tessel::service::ReplayScriptError&) {}
    return 0;
}
