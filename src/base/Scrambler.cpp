/*
 * Produces the shift-register keystream and XORs it into data. The constructor runs 64 warm-up
 * steps, and NextKey spends eight steps per key byte. Each Scramble call builds a fresh Scrambler,
 * so every buffer starts at the same keystream position.
 */
#include "base/Scrambler.h"

namespace tessel {

Scrambler::Scrambler(std::uint32_t seed) : m_register(seed) {
    for (int step = 0; step < 64; ++step) Step();
}

void Scrambler::Step() {
    m_register <<= 1;
    const std::uint32_t feedback = (m_register >> 3) ^ (m_register >> 7) ^ (m_register >> 15) ^ (m_register >> 23);
    m_register |= feedback & 1u;
}

std::uint8_t Scrambler::NextKey() {
    std::uint32_t accumulator = 0;
    for (int bit = 0; bit < 8; ++bit) {
        accumulator |= m_register >> 31;
        accumulator <<= 1;
        Step();
    }
    return static_cast<std::uint8_t>(accumulator);
}

void Scrambler::Apply(std::span<std::uint8_t> bytes) {
    for (std::uint8_t& byte : bytes) byte ^= NextKey();
}

void Scramble(std::span<std::uint8_t> bytes) {
    Scrambler scrambler;
    scrambler.Apply(bytes);
}

std::string Scramble(std::string_view bytes) {
    std::string result(bytes);
    Scrambler scrambler;
    // This is the same per-byte XOR as Apply, done on a copy so the caller's view is left
    // untouched.
    for (char& c : result) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ scrambler.NextKey());
    return result;
}

}  // namespace tessel
