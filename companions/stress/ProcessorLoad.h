#pragma once
// The processor half of the stress test: one worker per online processor, each running slices of
// the helper library's load kernel back to back, without sleeping, until it is stopped. A slice is
// short, so a stop takes effect within milliseconds.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

namespace tessel::stress {

/// The workers' thread name, as /proc/PID/task/TID/comm shows it.
inline constexpr std::string_view kLoadThreadName = "D3DLoad";

/// The processors online, from `sysRoot`/sys/devices/system/cpu/online; the standard library's
/// count when that file is missing or unreadable; at least 1.
int OnlineProcessorCount(const std::filesystem::path& sysRoot = "/");

class ProcessorLoad {
public:
    /// One slice of work: rounds and seed in, a result that depends on all of it out.
    using Kernel = std::function<std::uint64_t(std::uint64_t rounds, std::uint64_t seed)>;

    /// Starts `workers` (at least 1) workers at once.
    ProcessorLoad(int workers, Kernel kernel, std::uint64_t roundsPerSlice = 4096);
    /// Stops and joins the workers.
    ~ProcessorLoad();
    ProcessorLoad(const ProcessorLoad&) = delete;
    ProcessorLoad& operator=(const ProcessorLoad&) = delete;

    /// Stops the workers and waits for them; harmless when they have stopped.
    void Stop();

    int Workers() const { return static_cast<int>(m_threads.size()); }
    /// Slices finished by all workers together.
    std::uint64_t Slices() const { return m_slices.load(std::memory_order_relaxed); }

private:
    void Run(const std::stop_token& stop, std::uint64_t seed);

    Kernel m_kernel;
    std::uint64_t m_roundsPerSlice;
    std::atomic<std::uint64_t> m_slices{0};
    // The kernels' results end here, so the work is never dead code.
    std::atomic<std::uint64_t> m_sink{0};
    std::vector<std::jthread> m_threads;
};

}  // namespace tessel::stress
