/*
 * Starts the stress workers and counts the processors used to size them. Each worker calls the
 * kernel in a loop, feeding every slice's result back in as the next seed, and bumps the shared
 * slice counter after each slice. When stopped, a worker folds its last result into m_sink. Stop
 * first requests every stop and only then joins, so all workers wind down together instead of one
 * after another.
 */
#include "ProcessorLoad.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ThreadName.h"
#include "probe/CpuInfo.h"

namespace tessel::stress {

int OnlineProcessorCount(const std::filesystem::path& sysRoot) {
    std::ifstream file(sysRoot / "sys/devices/system/cpu/online");
    std::string list((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    while (!list.empty() && (list.back() == '\n' || list.back() == ' ')) list.pop_back();
    // An unopened file gives 0, and so does a list that counts to nothing. Both fall back to
    // hardware_concurrency, which may itself be 0, hence the max with 1.
    const int counted = file ? probe::CountCpuList(list) : 0;
    if (counted > 0) return counted;
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

ProcessorLoad::ProcessorLoad(int workers, Kernel kernel, std::uint64_t roundsPerSlice)
    : m_kernel(std::move(kernel)), m_roundsPerSlice(std::max<std::uint64_t>(1, roundsPerSlice)) {
    const int count = std::max(1, workers);
    m_threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        m_threads.emplace_back(
            [this, i](const std::stop_token& stop) { Run(stop, static_cast<std::uint64_t>(i) + 1); });
    }
}

ProcessorLoad::~ProcessorLoad() {
    Stop();
}

void ProcessorLoad::Stop() {
    for (std::jthread& thread : m_threads) thread.request_stop();
    for (std::jthread& thread : m_threads) {
        if (thread.joinable()) thread.join();
    }
}

void ProcessorLoad::Run(const std::stop_token& stop, std::uint64_t seed) {
    platform::NameCurrentThread(kLoadThreadName);
    std::uint64_t result = seed;
    while (!stop.stop_requested()) {
        result = m_kernel(m_roundsPerSlice, result);
        m_slices.fetch_add(1, std::memory_order_relaxed);
    }
    m_sink.fetch_xor(result, std::memory_order_relaxed);
}

}  // namespace tessel::stress
