#pragma once
// The disk phase's worker: measures reads, then writes, of the system drive (each only while the
// run is not cancelled), telling the page which mode starts (kBenchDiskModeMessage), and posts both
// throughputs (kBenchPhaseEndMessage, phase 4). The page owns it and cancels before destroying it.
#include <string>
#include <thread>

#include "benchmark/BenchmarkLibraries.h"
#include "benchmark/BenchmarkRunState.h"
#include "platform/MessageLoop.h"

namespace tessel {

/// The transfer size the disk library is asked for, in KiB.
inline constexpr int kDiskBlockKiB = 1024;

class THarddiskBenchThread {
public:
    /// `library` must outlive the thread.
    THarddiskBenchThread(BenchmarkRunState& state, DiskLibrary& library, platform::MessageLoop& loop,
                         platform::WindowHandle window, std::string drive);
    ~THarddiskBenchThread();
    THarddiskBenchThread(const THarddiskBenchThread&) = delete;
    THarddiskBenchThread& operator=(const THarddiskBenchThread&) = delete;

    void Join();

private:
    void Execute();

    BenchmarkRunState& m_state;
    DiskLibrary& m_library;
    platform::MessageLoop& m_loop;
    platform::WindowHandle m_window;
    std::string m_drive;
    std::jthread m_thread;
};

}  // namespace tessel
