#pragma once
// The flags of a benchmark run, shared by the page, its worker threads and the main window.
// Workers read `cancelled` between steps; the GUI thread sets it (a cancel click, or the main
// window when the program exits).
#include <atomic>

namespace tessel {

/// The run's phases, as `BenchmarkRunState::phase` holds them.
enum BenchmarkPhase : int { kNoPhase = 0, kProcessorPhase = 1, kGraphicsPhase = 2, kMemoryPhase = 3, kDiskPhase = 4 };

/// What `BenchmarkRunState::missingFile` says.
enum MissingBenchmarkFile : int { kNothingMissing = 0, kMemoryFunctionMissing = 1, kDiskLibraryMissing = 2 };

struct BenchmarkRunState {
    /// A run is in progress: the page's tabs and the main window's navigation are locked.
    std::atomic<bool> running{false};
    /// The run was cancelled or failed; stays set until the next run starts.
    std::atomic<bool> cancelled{false};
    /// A library measurement is in progress: start clicks are ignored, a cancel waits for it.
    std::atomic<bool> inLibrary{false};
    std::atomic<int> phase{kNoPhase};
    std::atomic<int> missingFile{kNothingMissing};
    /// The last run completed with all five scores.
    std::atomic<bool> finished{false};
    /// Power saving was on when the run started and has been stopped for it.
    std::atomic<bool> powerSaveWasOn{false};
};

}  // namespace tessel
