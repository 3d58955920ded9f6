#pragma once
/// The RC6 block cipher with 32-bit words and 20 rounds (RC6-32/20/b), as published by Rivest,
/// Robshaw, Sidney and Yin: 16-byte blocks read as four little-endian words, a key of 0 to 255
/// bytes expanded into 44 round keys with the constants 0xB7E15163 and 0x9E3779B9 and
/// 3 × max(c, 44) mixing steps. Only the block transformation is here; modes and text encodings
/// belong to the users.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel {

class Rc6 {
public:
    static constexpr std::size_t kBlockSize = 16;
    static constexpr std::size_t kRounds = 20;
    static constexpr std::size_t kMaxKeySize = 255;

    using Block = std::array<std::uint8_t, kBlockSize>;

    /// Expands the key; keys longer than kMaxKeySize bytes are cut to that length.
    explicit Rc6(std::span<const std::uint8_t> key);
    /// The round keys are overwritten, so a key does not linger in freed memory.
    ~Rc6();
    Rc6(const Rc6&) = default;
    Rc6& operator=(const Rc6&) = default;

    Block EncryptBlock(std::span<const std::uint8_t, kBlockSize> plaintext) const;
    Block DecryptBlock(std::span<const std::uint8_t, kBlockSize> ciphertext) const;

private:
    std::array<std::uint32_t, 2 * kRounds + 4> m_roundKeys{};
};

}  // namespace tessel
