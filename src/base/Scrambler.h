#pragma once
/// The keystream scrambler shared by the driver service replies and the pipe challenge of the
/// hardware service: a 32-bit shift register, seeded with 0x5D3A91C7 and run 64 steps, whose
/// output is XORed into the data. Scrambling twice restores the data.
///
/// One step shifts the register left by one bit and sets bit 0 to the XOR of bits 3, 7, 15 and 23
/// of the shifted value. A key byte takes eight steps: before each, the register's top bit is
/// ORed into an accumulator that is then shifted left; the low eight bits of the accumulator are
/// the key. The last shift leaves bit 0 of every key byte clear, and the first top bit is shifted
/// out, so the low bit of every data byte passes unchanged: both peers rely on exactly this.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessel {

inline constexpr std::uint32_t kScramblerSeed = 0x5D3A91C7;

/// The register and its position in the keystream.
class Scrambler {
public:
    /// Seeds the register and runs the 64 steps that come before the first key byte.
    explicit Scrambler(std::uint32_t seed = kScramblerSeed);

    /// XORs the next key bytes into `bytes`, in place.
    void Apply(std::span<std::uint8_t> bytes);

    /// The next key byte.
    std::uint8_t NextKey();

    std::uint32_t Register() const { return m_register; }

private:
    void Step();

    std::uint32_t m_register;
};

/// Scrambles (or descrambles) a whole buffer from the start of the keystream.
void Scramble(std::span<std::uint8_t> bytes);
std::string Scramble(std::string_view bytes);

}  // namespace tessel
