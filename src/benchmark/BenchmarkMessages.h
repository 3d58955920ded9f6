#pragma once
// The messages the benchmark's worker threads post to the page's window, and the one the score
// reporter posts when rank data were stored.
#include <array>
#include <cstdint>

#include "platform/MessageLoop.h"

namespace tessel {

/// Rank data were stored; wParam is the rank type. The percentage and medal are worked out again.
inline constexpr std::uint32_t kRankDataStoredMessage = platform::WM_USER + 0x90;

/// A sub-test starts: wParam the phase, lParam the sub-test's index.
inline constexpr std::uint32_t kBenchSubTestMessage = platform::WM_USER + 0x3A0;
/// The disk thread starts a mode: lParam 0 read, 1 write.
inline constexpr std::uint32_t kBenchDiskModeMessage = platform::WM_USER + 0x3A1;
/// A worker's phase has ended: wParam the phase, the parameter a PhaseResult.
inline constexpr std::uint32_t kBenchPhaseEndMessage = platform::WM_USER + 0x3A2;

/// What a worker measured. Processor: `values` groups 1 and 3; memory: `values[0]` group 2; disk:
/// `throughputs` read and write.
class PhaseResult final : public platform::MessageParameter {
public:
    std::array<long long, 2> values{};
    std::array<double, 2> throughputs{};
    /// A library call raised: the measurement counts as failed.
    bool raised = false;
};

}  // namespace tessel
