// Memory bandwidth (read, write, copy) and latency. Each thread works in buffers of its own,
// touched before the clock starts; together the threads' buffers are twice the last-level cache
// (at least 64 MiB a thread when the cache size is unknown, at most 2 GiB in all), so that
// memory, not the cache, is measured: with smaller buffers a processor with a large shared cache
// measures a mix of both that changes with what other programs keep in it. A unit moves 1 MiB
// (bandwidth) or follows 8192 dependent pointers (latency).
#include "MemoryKernels.h"

#include <unistd.h>

#include <algorithm>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <sys/mman.h>

#include "../BenchScale.h"

namespace kestrix::bench {
namespace {

std::atomic<std::size_t> g_bufferBytes{std::size_t{64} << 20};

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kChunkWords = kChunkBytes / sizeof(std::uint64_t);

class ReadKernel : public BenchKernel {
public:
    ReadKernel() {
        for (std::size_t i = 0; i < m_buffer.size(); ++i) m_buffer[i] = i;
    }
    std::uint64_t RunUnit() override {
        const std::uint64_t* chunk = m_buffer.data() + NextChunk() * kChunkWords;
        std::uint64_t sum0 = 0;
        std::uint64_t sum1 = 0;
        std::uint64_t sum2 = 0;
        std::uint64_t sum3 = 0;
        for (std::size_t i = 0; i < kChunkWords; i += 4) {
            sum0 += chunk[i];
            sum1 += chunk[i + 1];
            sum2 += chunk[i + 2];
            sum3 += chunk[i + 3];
        }
        return sum0 + sum1 + sum2 + sum3;
    }

private:
    std::size_t NextChunk() { return m_chunk++ % (m_bytes / kChunkBytes); }
    std::size_t m_bytes = g_bufferBytes.load();
    std::vector<std::uint64_t> m_buffer = std::vector<std::uint64_t>(m_bytes / sizeof(std::uint64_t));
    std::size_t m_chunk = 0;
};

class WriteKernel : public BenchKernel {
public:
    std::uint64_t RunUnit() override {
        const std::size_t index = m_chunk++ % (m_bytes / kChunkBytes);
        std::uint64_t* chunk = m_buffer.data() + index * kChunkWords;
        const std::uint64_t pattern = 0x0101010101010101ULL * (m_chunk & 0xFF);
        for (std::size_t i = 0; i < kChunkWords; ++i) chunk[i] = pattern;
        return chunk[index % kChunkWords];
    }

private:
    std::size_t m_bytes = g_bufferBytes.load();
    std::vector<std::uint64_t> m_buffer = std::vector<std::uint64_t>(m_bytes / sizeof(std::uint64_t));
    std::size_t m_chunk = 0;
};

class CopyKernel : public BenchKernel {
public:
    CopyKernel() {
        for (std::size_t i = 0; i < m_source.size(); ++i) m_source[i] = i * 3;
    }
    std::uint64_t RunUnit() override {
        const std::size_t index = m_chunk++ % (m_bytes / 2 / kChunkBytes);
        std::memcpy(m_target.data() + index * kChunkWords, m_source.data() + index * kChunkWords, kChunkBytes);
        const std::uint64_t check = m_target[index * kChunkWords + index % kChunkWords];
        if (check != (index * kChunkWords + index % kChunkWords) * 3) Fail();
        return check;
    }

private:
    std::size_t m_bytes = g_bufferBytes.load();
    std::vector<std::uint64_t> m_source = std::vector<std::uint64_t>(m_bytes / 2 / sizeof(std::uint64_t));
    std::vector<std::uint64_t> m_target = std::vector<std::uint64_t>(m_bytes / 2 / sizeof(std::uint64_t));
    std::size_t m_chunk = 0;
};

// Follows one cycle through every cache line of the buffer in a random order, so each load waits
// for the one before and no prefetcher can guess the next line. Transparent huge pages are refused
// for the buffer before it is touched: whether the system grants them varies from run to run, and
// with them the share of page walks in the latency.
class LatencyKernel : public BenchKernel {
public:
    LatencyKernel() : m_bytes(g_bufferBytes.load()) {
        void* memory = ::mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        m_nodes = static_cast<std::uint64_t*>(memory);
        ::madvise(memory, m_bytes, MADV_NOHUGEPAGE);
        const std::size_t lines = m_bytes / kLineBytes;
        std::vector<std::uint32_t> order(lines);
        for (std::size_t i = 0; i < lines; ++i) order[i] = static_cast<std::uint32_t>(i);
        BenchRandom random(0x1A7E);
        for (std::size_t i = lines - 1; i > 0; --i)
            std::swap(order[i], order[random.Below(static_cast<std::uint32_t>(i + 1))]);
        constexpr std::size_t kWordsPerLine = kLineBytes / sizeof(std::uint64_t);
        for (std::size_t i = 0; i < lines; ++i) {
            m_nodes[order[i] * kWordsPerLine] = order[(i + 1) % lines] * kWordsPerLine;
        }
        m_position = order[0] * kWordsPerLine;
    }
    ~LatencyKernel() override { ::munmap(m_nodes, m_bytes); }
    LatencyKernel(const LatencyKernel&) = delete;
    LatencyKernel& operator=(const LatencyKernel&) = delete;

    std::uint64_t RunUnit() override {
        std::uint64_t position = m_position;
        for (int i = 0; i < kSteps; ++i) position = m_nodes[position];
        m_position = position;
        return position;
    }

private:
    static constexpr std::size_t kLineBytes = 64;
    static constexpr int kSteps = 8192;
    std::size_t m_bytes;
    std::uint64_t* m_nodes = nullptr;
    std::uint64_t m_position = 0;
};

template <typename Kernel>
std::unique_ptr<BenchKernel> Make() {
    return std::make_unique<Kernel>();
}

}  // namespace

KernelFactory MemoryKernel(int index) {
    static constexpr std::array<KernelFactory, kMemorySubTestCount> kFactories = {
        &Make<ReadKernel>, &Make<WriteKernel>, &Make<CopyKernel>, &Make<LatencyKernel>};
    const int position = index - kFirstMemorySubTestIndex;
    if (position < 0 || position >= kMemorySubTestCount) return nullptr;
    return kFactories[static_cast<std::size_t>(position)];
}

void PrepareMemorySubTests(int threadCount) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const long cache = ::sysconf(_SC_LEVEL3_CACHE_SIZE);
    const std::size_t threads = static_cast<std::size_t>(std::max(threadCount, 1));
    std::size_t total = cache > 0 ? 2 * static_cast<std::size_t>(cache) : 64 * kMiB * threads;
    total = std::min(total, 2048 * kMiB);
    std::size_t perThread = std::max(total / threads, 64 * kMiB);
    // Tests shrink the times; the buffers shrink with them (to 16 MiB at least).
    const double scale = SecondsScale();
    if (scale < 1.0) perThread = std::max(static_cast<std::size_t>(static_cast<double>(perThread) * scale), 16 * kMiB);
    g_bufferBytes.store(perThread / kChunkBytes * kChunkBytes);
}

bool MemoryRatesAdd(int index) {
    return index != kFirstMemorySubTestIndex + 3;
}

}  // namespace kestrix::bench
