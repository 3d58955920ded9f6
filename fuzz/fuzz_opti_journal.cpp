// The optimizer's journal of original values: parsing never fails, what is parsed comes back equal
// after serializing and parsing again, and every recorded registry value that decodes encodes to
// text that decodes to the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "optimizer/OptiJournal.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const tessel::OptiJournal journal = tessel::OptiJournal::Parse(input);
    Check(tessel::OptiJournal::Parse(journal.Serialize()) == journal);

    // The same bytes behind a valid header, so the line parser is reached whatever the input.
    const std::string withHeader = "TesselOptimizerJournal 1\n" + std::string(input);
    const tessel::OptiJournal lines = tessel::OptiJournal::Parse(withHeader);
    Check(tessel::OptiJournal::Parse(lines.Serialize()) == lines);

    if (const auto value = tessel::DecodeOptiValue(input)) {
        Check(tessel::DecodeOptiValue(tessel::EncodeOptiValue(*value)) == value);
    }
    return 0;
}
