// A score report's XML text as the ranking service reads it after deciphering. Any bytes are read
// or refused; what is read keeps the rules: a known type, a decimal machine id, scores within range
// and a ranked score above 0 (or 0 for a configuration picture, type 5, sent before any benchmark).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "webservice/ScoreRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessel::webservice;
    const auto read = ParseScoreReport(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto* report = std::get_if<ScoreReport>(&read);
    if (report == nullptr) return 0;
    if (report->type != 1 && report->type != 2 && report->type != 3 && report->type != 5) __builtin_trap();
    if (report->macid.empty() || report->macid.find_first_not_of("0123456789") != std::string::npos) __builtin_trap();
    for (const auto score : {report->total, report->processor, report->graphics, report->memory, report->disk}) {
        if (score < 0) __builtin_trap();
    }
    if (RankedScore(*report) < 0 || (RankedScore(*report) == 0 && report->type != 5)) __builtin_trap();
    if (report->environment && (report->environment->cores <= 0 || report->environment->spreadTenths < 0)) {
        __builtin_trap();
    }
    return 0;
}
