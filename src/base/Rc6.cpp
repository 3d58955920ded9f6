/*
 * Implements the RC6-32/20 block cipher: the constructor expands a key into round keys kept in the
 * object, and EncryptBlock and DecryptBlock transform one 16-byte block at a time with them.
 * Blocks are read and written as four little-endian words through LoadWord and StoreWord. The
 * temporary key words are cleared through volatile stores, and the destructor clears the round
 * keys the same way.
 */
#include "base/Rc6.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace tessel {
namespace {

constexpr std::uint32_t kP32 = 0xB7E15163;
constexpr std::uint32_t kQ32 = 0x9E3779B9;

// RC6 rotates by the low five bits of a word.
std::uint32_t RotateLeft(std::uint32_t value, std::uint32_t count) {
    return std::rotl(value, static_cast<int>(count & 31u));
}
std::uint32_t RotateRight(std::uint32_t value, std::uint32_t count) {
    return std::rotr(value, static_cast<int>(count & 31u));
}

// Bytes 01 02 03 04 starting at word * 4 load as 0x04030201.
std::uint32_t LoadWord(std::span<const std::uint8_t, Rc6::kBlockSize> bytes, std::size_t word) {
    const std::size_t at = word * 4;
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
           (std::uint32_t{bytes[at + 3]} << 24);
}

void StoreWord(Rc6::Block& bytes, std::size_t word, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[word * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Clears memory that held key material; the volatile accesses keep the compiler from dropping the
// stores of an object that is about to die.
template <typename T>
void Wipe(T* data, std::size_t count) {
    volatile T* target = data;
    for (std::size_t i = 0; i < count; ++i) target[i] = T{};
}

}  // namespace

Rc6::Rc6(std::span<const std::uint8_t> key) {
    // Keys over 255 bytes are cut to 255.
    key = key.first(std::min(key.size(), kMaxKeySize));
    // The key as little-endian words, at least one.
    std::vector<std::uint32_t> words(std::max<std::size_t>(1, (key.size() + 3) / 4), 0);
    // A 5-byte key fills two words, the second holding only its fifth byte; an empty key still
    // gets one zero word, so the modulo by words.size() below never divides by zero.
    for (std::size_t i = 0; i < key.size(); ++i) words[i / 4] |= std::uint32_t{key[i]} << (8 * (i % 4));

    m_roundKeys[0] = kP32;
    // 44 round keys: P32 first, then each Q32 more than the one before, wrapping modulo 2^32.
    for (std::size_t i = 1; i < m_roundKeys.size(); ++i) m_roundKeys[i] = m_roundKeys[i - 1] + kQ32;

    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    // The mixing walks both arrays cyclically, feeding a and b from each update into the next; a
    // 5-byte key gives 3 × max(2, 44) = 132 steps.
    const std::size_t steps = 3 * std::max(words.size(), m_roundKeys.size());
    for (std::size_t step = 0; step < steps; ++step) {
        a = m_roundKeys[i] = RotateLeft(m_roundKeys[i] + a + b, 3);
        b = words[j] = RotateLeft(words[j] + a + b, a + b);
        i = (i + 1) % m_roundKeys.size();
        j = (j + 1) % words.size();
    }
    Wipe(words.data(), words.size());
}

Rc6::~Rc6() {
    Wipe(m_roundKeys.data(), m_roundKeys.size());
}

Rc6::Block Rc6::EncryptBlock(std::span<const std::uint8_t, kBlockSize> plaintext) const {
    std::uint32_t a = LoadWord(plaintext, 0);
    std::uint32_t b = LoadWord(plaintext, 1);
    std::uint32_t c = LoadWord(plaintext, 2);
    std::uint32_t d = LoadWord(plaintext, 3);
    b += m_roundKeys[0];
    d += m_roundKeys[1];
    // Each round squares b and d through x(2x + 1) rotated by 5, xors and rotates a and c by those
    // values, adds two round keys, then shifts the words one place so (a, b, c, d) becomes (b, c,
    // d, a).
    for (std::size_t round = 1; round <= kRounds; ++round) {
        const std::uint32_t t = RotateLeft(b * (2 * b + 1), 5);
        const std::uint32_t u = RotateLeft(d * (2 * d + 1), 5);
        a = RotateLeft(a ^ t, u) + m_roundKeys[2 * round];
        c = RotateLeft(c ^ u, t) + m_roundKeys[2 * round + 1];
        const std::uint32_t first = a;
        a = b;
        b = c;
        c = d;
        d = first;
    }
    a += m_roundKeys[2 * kRounds + 2];
    c += m_roundKeys[2 * kRounds + 3];

    Block result{};
    StoreWord(result, 0, a);
    StoreWord(result, 1, b);
    StoreWord(result, 2, c);
    StoreWord(result, 3, d);
    return result;
}

// Undoes EncryptBlock in reverse order: the final key additions come off first, then rounds 20
// down to 1 each shift the words back before recomputing t and u from the restored b and d.
Rc6::Block Rc6::DecryptBlock(std::span<const std::uint8_t, kBlockSize> ciphertext) const {
    std::uint32_t a = LoadWord(ciphertext, 0);
    std::uint32_t b = LoadWord(ciphertext, 1);
    std::uint32_t c = LoadWord(ciphertext, 2);
    std::uint32_t d = LoadWord(ciphertext, 3);
    c -= m_roundKeys[2 * kRounds + 3];
    a -= m_roundKeys[2 * kRounds + 2];
    // The loop ends when round reaches 0, so the unsigned counter never wraps.
    for (std::size_t round = kRounds; round >= 1; --round) {
        const std::uint32_t last = d;
        d = c;
        c = b;
        b = a;
        a = last;
        const std::uint32_t u = RotateLeft(d * (2 * d + 1), 5);
        const std::uint32_t t = RotateLeft(b * (2 * b + 1), 5);
        c = RotateRight(c - m_roundKeys[2 * round + 1], t) ^ u;
        a = RotateRight(a - m_roundKeys[2 * round], u) ^ t;
    }
    d -= m_roundKeys[1];
    b -= m_roundKeys[0];

    Block result{};
    StoreWord(result, 0, a);
    StoreWord(result, 1, b);
    StoreWord(result, 2, c);
    StoreWord(result, 3, d);
    return result;
}

}  // namespace tessel
