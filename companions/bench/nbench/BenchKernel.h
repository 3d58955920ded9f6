#pragma once
// One sub-test of Kestrix_Bench.dll: a kernel owns its thread's data and does one fixed unit of
// work per call. Every unit of a kernel does the same work, so units per second of processor time
// is the kernel's speed on one thread.
#include <cstdint>
#include <memory>

namespace kestrix::bench {

class BenchKernel {
public:
    virtual ~BenchKernel() = default;
    /// Does one unit of work and returns a checksum of it (kept so the work cannot be dropped).
    virtual std::uint64_t RunUnit() = 0;
    /// False once a unit's own check of its result failed: the sub-test then scores nothing.
    bool Verified() const { return m_verified; }

protected:
    void Fail() { m_verified = false; }

private:
    bool m_verified = true;
};

using KernelFactory = std::unique_ptr<BenchKernel> (*)();

/// xorshift64*: the same seed gives every run the same data, so every run does the same work.
class BenchRandom {
public:
    explicit BenchRandom(std::uint64_t seed) : m_state(seed == 0 ? 0x9E3779B97F4A7C15ULL : seed) {}
    std::uint64_t Next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1DULL;
    }
    /// A value in [0, bound).
    std::uint32_t Below(std::uint32_t bound) {
        return static_cast<std::uint32_t>(((Next() >> 32) * static_cast<std::uint64_t>(bound)) >> 32);
    }
    /// A value in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t m_state;
};

}  // namespace kestrix::bench
