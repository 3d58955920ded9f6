// The processor sub-tests. Each kernel checks its own results where a check is cheap (sortedness,
// round trips, known answers, optimality certificates), so a miscompiled or broken kernel scores
// nothing instead of a fast wrong answer.
#include "ProcessorKernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <queue>
#include <vector>

namespace kestrix::bench {
namespace {

// --- 0: integer sort -----------------------------------------------------------------------------

class IntegerSortKernel : public BenchKernel {
public:
    // Each unit refills the whole array with fresh values, sorts it in place and checks it, so the
    // sort's work is the same size in every unit and a sort that leaves any pair out of order
    // calls Fail.
    std::uint64_t RunUnit() override {
        // The top 32 bits of each 64-bit draw are reinterpreted as a signed 32-bit value, so the
        // array holds both negative and positive numbers.
        for (auto& value : m_values) value = static_cast<std::int32_t>(m_random.Next() >> 32);
        HeapSort();
        if (!std::is_sorted(m_values.begin(), m_values.end())) Fail();
        // Returns the middle element as the unit's checksum. The cast through uint32_t turns a
        // negative median into a value below 2^32 instead of sign-extending it across all 64 bits.
        return static_cast<std::uint32_t>(m_values[kCount / 2]);
    }

private:
    static constexpr std::size_t kCount = 8192;

    // Restores the max-heap property below `root` within the first `end` elements. The children of
    // r sit at 2r+1 and 2r+2, and the larger child swaps up until the parent is no smaller.
    // Example: end=3 and [1,5,3] picks child 1 (value 5), swaps to [5,1,3], then stops because
    // node 1 has no child below 3.
    void SiftDown(std::size_t root, std::size_t end) {
        while (2 * root + 1 < end) {
            std::size_t child = 2 * root + 1;
            if (child + 1 < end && m_values[child] < m_values[child + 1]) ++child;
            if (!(m_values[root] < m_values[child])) return;
            std::swap(m_values[root], m_values[child]);
            root = child;
        }
    }
    // The first loop builds a max-heap from the last parent (kCount/2 - 1) down to the root. The
    // `start-- > 0` form reaches 0 without wrapping the unsigned counter. The second loop moves
    // the current maximum to the end and re-heaps the shrinking prefix, which leaves the array
    // ascending.
    void HeapSort() {
        for (std::size_t start = kCount / 2; start-- > 0;) SiftDown(start, kCount);
        for (std::size_t end = kCount - 1; end > 0; --end) {
            std::swap(m_values[0], m_values[end]);
            SiftDown(0, end);
        }
    }

    std::vector<std::int32_t> m_values = std::vector<std::int32_t>(kCount);
    BenchRandom m_random{0x51A7};
};

// --- 1: bit fields -------------------------------------------------------------------------------

// Sets, clears and flips runs of bits in a bitmap, word by word with masks, and keeps a count of
// set bits from the changed words alone; the whole bitmap's count must agree at the end of a unit.
class BitFieldKernel : public BenchKernel {
public:
    // The bitmap and the running count m_setBits carry over from one unit to the next and are
    // never reset. The full recount at the end therefore checks every incremental update made so
    // far, not only this unit's updates.
    std::uint64_t RunUnit() override {
        for (int operation = 0; operation < kOperations; ++operation) {
            const std::size_t first = m_random.Below(kBits);
            // Clips the run so it never passes the last bit. Example: first = 131070 with a drawn
            // run of 501 gives length min(501, 131072 - 131070) = 2.
            const std::size_t length = std::min<std::size_t>(1 + m_random.Below(kMaxRun), kBits - first);
            // Operations cycle through set (0), clear (1) and flip (2) in turn.
            Apply(operation % 3, first, length);
        }
        // Recounts every word from scratch, independently of the incremental tally.
        std::int64_t total = 0;
        for (std::uint64_t word : m_words) total += std::popcount(word);
        if (total != m_setBits) Fail();
        return static_cast<std::uint64_t>(total);
    }

private:
    // 2048 words of 64 bits give a bitmap of 131072 bits.
    static constexpr std::size_t kWords = 2048;
    static constexpr std::size_t kBits = kWords * 64;
    static constexpr std::uint32_t kMaxRun = 512;
    static constexpr int kOperations = 1024;

    // Splits the run [first, first+length) into pieces that each stay within one word, and applies
    // each piece with a single mask. Example: bit 60 to end 70 gives mask 0xF<<60 in word 0, then
    // mask 0x3F in word 1.
    void Apply(int kind, std::size_t first, std::size_t length) {
        std::size_t bit = first;
        const std::size_t end = first + length;
        while (bit < end) {
            const std::size_t word = bit / 64;
            const std::size_t offset = bit % 64;
            const std::size_t count = std::min<std::size_t>(64 - offset, end - bit);
            // A full word is special-cased because shifting 1ULL by 64 is undefined in C++.
            const std::uint64_t mask = (count == 64 ? ~0ULL : ((1ULL << count) - 1)) << offset;
            std::uint64_t& target = m_words[word];
            const int before = std::popcount(target & mask);
            if (kind == 0) {
                target |= mask;
            } else if (kind == 1) {
                target &= ~mask;
            } else {
                target ^= mask;
            }
            // Adds the change in set bits inside the mask only. Bits outside the mask are
            // untouched, so m_setBits stays exact without scanning the whole bitmap.
            m_setBits += std::popcount(target & mask) - before;
            bit += count;
        }
    }

    std::vector<std::uint64_t> m_words = std::vector<std::uint64_t>(kWords);
    // A signed type, because a clear or flip piece makes the per-piece difference negative.
    std::int64_t m_setBits = 0;
    BenchRandom m_random{0xB17F};
};

// --- 2: emulated floating point ------------------------------------------------------------------

// A floating-point number done in integer arithmetic only: value = mantissa * 2^(exponent - 31),
// the mantissa normalised to [2^31, 2^32) (0 for zero); results are truncated.
struct SoftFloat {
    std::uint32_t mantissa = 0;
    std::int32_t exponent = 0;
    bool negative = false;

    // Finds the index `top` of the highest set bit, shifts the magnitude so that bit lands at bit
    // 31, and stores `top` as the exponent. Example: 5 gives top=2, mantissa 5<<29 = 0xA0000000,
    // and 0xA0000000 * 2^(2-31) = 5. Set bits more than 31 places below `top` are dropped, which
    // truncates the value. The magnitude is negated as unsigned, so the most negative int64 does
    // not overflow.
    static SoftFloat FromInteger(std::int64_t value) {
        SoftFloat result;
        if (value == 0) return result;
        result.negative = value < 0;
        std::uint64_t magnitude =
            result.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        const int top = 63 - std::countl_zero(magnitude);
        result.exponent = top;
        result.mantissa = static_cast<std::uint32_t>(top >= 31 ? magnitude >> (top - 31) : magnitude << (31 - top));
        return result;
    }
    double ToDouble() const {
        // ldexp scales by a power of two, so the conversion of a 32-bit mantissa to double is
        // exact.
        const double value = std::ldexp(static_cast<double>(mantissa), exponent - 31);
        return negative ? -value : value;
    }
};

// Shifts the highest set bit to position 31 and moves the exponent by the same distance. Example:
// a carry to magnitude 2^32 at exponent e gives mantissa 2^31 at exponent e+1. A zero magnitude
// returns the default zero, so the sign of a zero result is dropped.
SoftFloat Normalize(std::uint64_t magnitude, std::int32_t exponent, bool negative) {
    // magnitude is a mantissa scaled by 2^(exponent - 31) and may hold up to 33 significant bits.
    SoftFloat result;
    if (magnitude == 0) return result;
    const int top = 63 - std::countl_zero(magnitude);
    result.exponent = exponent + (top - 31);
    result.mantissa = static_cast<std::uint32_t>(top >= 31 ? magnitude >> (top - 31) : magnitude << (31 - top));
    result.negative = negative;
    return result;
}

// Two mantissas in [2^31, 2^32) multiply to a product in [2^62, 2^64). When bit 63 is set, the top
// 32 bits are kept and the exponent is raised by one. Otherwise the product is shifted by 31,
// which keeps bit 62 as the new bit 31. Either way the low bits are truncated.
SoftFloat Multiply(const SoftFloat& a, const SoftFloat& b) {
    if (a.mantissa == 0 || b.mantissa == 0) return {};
    const std::uint64_t product = static_cast<std::uint64_t>(a.mantissa) * b.mantissa;
    SoftFloat result;
    result.negative = a.negative != b.negative;
    if (product >> 63) {
        result.mantissa = static_cast<std::uint32_t>(product >> 32);
        result.exponent = a.exponent + b.exponent + 1;
    } else {
        result.mantissa = static_cast<std::uint32_t>(product >> 31);
        result.exponent = a.exponent + b.exponent;
    }
    return result;
}

// The quotient (ma * 2^32) / mb lies between 2^31 and 2^33, because ma/mb lies between 1/2 and 2.
// A quotient of 2^32 or more is halved and keeps exponent ea-eb. A smaller quotient is already
// normalised and takes exponent ea-eb-1.
SoftFloat Divide(const SoftFloat& a, const SoftFloat& b) {
    if (a.mantissa == 0 || b.mantissa == 0) return {};  // no division by zero happens in the kernel
    const std::uint64_t quotient = (static_cast<std::uint64_t>(a.mantissa) << 32) / b.mantissa;
    SoftFloat result;
    result.negative = a.negative != b.negative;
    if (quotient >> 32) {
        result.mantissa = static_cast<std::uint32_t>(quotient >> 1);
        result.exponent = a.exponent - b.exponent;
    } else {
        result.mantissa = static_cast<std::uint32_t>(quotient);
        result.exponent = a.exponent - b.exponent - 1;
    }
    return result;
}

// Aligns the smaller magnitude to the larger one's exponent, then adds or subtracts the mantissas.
// The larger operand is chosen by exponent first and mantissa second, so the subtraction never
// underflows and the result keeps the larger operand's sign. Equal magnitudes of opposite sign
// give zero through Normalize.
SoftFloat Add(const SoftFloat& a, const SoftFloat& b) {
    if (a.mantissa == 0) return b;
    if (b.mantissa == 0) return a;
    const bool aLarger = a.exponent > b.exponent || (a.exponent == b.exponent && a.mantissa >= b.mantissa);
    const SoftFloat& large = aLarger ? a : b;
    const SoftFloat& small = aLarger ? b : a;
    const std::int32_t shift = large.exponent - small.exponent;
    // A shift of 32 or more would push every bit of the smaller mantissa out. It would also be
    // undefined for a 32-bit operand, so the larger value is returned unchanged.
    if (shift >= 32) return large;
    const std::uint64_t aligned = small.mantissa >> shift;
    // The sum of two 32-bit mantissas can carry into a 33rd bit; Normalize absorbs that carry by
    // raising the exponent.
    if (large.negative == small.negative) return Normalize(large.mantissa + aligned, large.exponent, large.negative);
    return Normalize(large.mantissa - aligned, large.exponent, large.negative);
}

// Flips the sign even for zero, which does no harm because Add and Multiply test only the mantissa
// for zero.
SoftFloat Negate(SoftFloat value) {
    value.negative = !value.negative;
    return value;
}

// Evaluates (a * b + c) / d - e over tables of emulated numbers and compares a sample of the
// results with the hardware's doubles.
class EmulatedFloatKernel : public BenchKernel {
public:
    // The inputs are fixed at construction from a fixed seed, so every unit works on the same
    // table.
    EmulatedFloatKernel() {
        BenchRandom random(0xF10A7);
        for (auto& value : m_inputs) {
            // Integers up to 2^20 scaled by 2^-10, of either sign, never zero.
            const std::int64_t integer = std::int64_t{1} + random.Below(1U << 20);
            value = SoftFloat::FromInteger(random.Below(2) ? integer : -integer);
            // Lowering the exponent by 10 divides by 1024 exactly, with no change to the mantissa.
            value.exponent -= 10;
        }
    }

    // Builds each result only from Multiply, Add, Divide and Negate. Since every input is nonzero,
    // d never reaches Divide as zero.
    std::uint64_t RunUnit() override {
        std::uint64_t checksum = 0;
        // m_round persists across units, so `b` pairs each `a` with a different partner in each
        // unit (the pairing repeats every 1024 units).
        const std::size_t offset = m_round++ % kCount;
        for (std::size_t i = 0; i < kCount; ++i) {
            const SoftFloat& a = m_inputs[i];
            const SoftFloat& b = m_inputs[(i + offset) % kCount];
            const SoftFloat& c = m_inputs[(i + 7) % kCount];
            const SoftFloat& d = m_inputs[(i + 13) % kCount];
            const SoftFloat& e = m_inputs[(i + 29) % kCount];
            const SoftFloat quotient = Divide(Add(Multiply(a, b), c), d);
            const SoftFloat result = Add(quotient, Negate(e));
            // Mixes the mantissa and exponent so that both feed the checksum.
            checksum += result.mantissa ^ static_cast<std::uint32_t>(result.exponent);
            // Only every 64th element (16 per unit) is compared with doubles, which keeps the
            // check cheap next to the emulated work. Writing the test as `!(... <= bound)` also
            // fails on NaN.
            if (i % 64 == 0) {
                const double product = a.ToDouble() * b.ToDouble();
                const double exact = (product + c.ToDouble()) / d.ToDouble() - e.ToDouble();
                // Truncation errors scale with the operands, not with a result that cancels.
                const double magnitude = (std::fabs(product) + std::fabs(c.ToDouble())) / std::fabs(d.ToDouble());
                const double bound = 1e-7 * (magnitude + std::fabs(e.ToDouble()));
                if (!(std::fabs(result.ToDouble() - exact) <= bound)) Fail();
            }
        }
        return checksum;
    }

private:
    static constexpr std::size_t kCount = 1024;
    std::array<SoftFloat, kCount> m_inputs{};
    std::size_t m_round = 0;
};

// --- 3: Fourier coefficients ---------------------------------------------------------------------

// The first Fourier coefficients of (x + 1)^x on [0, 2], by the trapezoid rule.
class FourierKernel : public BenchKernel {
public:
    // With an interval of length 2, the cosine integral with n = 0 divided by 2 is the mean of the
    // function, which is checked against its known value on every unit.
    std::uint64_t RunUnit() override {
        double sum = 0.0;
        const double a0 = Integrate(0, false) / 2.0;
        // The mean of (x + 1)^x over [0, 2] is 2.8819 (to four places); anything else is wrong.
        if (!(std::fabs(a0 - 2.8819) < 0.001)) Fail();
        sum += a0;
        // Adds the cosine and sine coefficients for n = 1..16. On an interval of length 2, each
        // coefficient is exactly the integral of f against cos(pi n x) or sin(pi n x).
        for (int n = 1; n <= kCoefficients; ++n) sum += Integrate(n, false) + Integrate(n, true);
        // Scales by 1e6 so the checksum keeps six decimal places of the sum.
        return static_cast<std::uint64_t>(std::fabs(sum) * 1e6);
    }

private:
    static constexpr int kCoefficients = 16;
    static constexpr int kSteps = 200;

    // Uses the trapezoid rule with 201 samples spaced 0.01 apart, giving the two end samples half
    // weight. For n = 0 no trigonometric factor is applied and `sine` is ignored.
    static double Integrate(int n, bool sine) {
        const double step = 2.0 / kSteps;
        const double omega = std::numbers::pi * n;
        double sum = 0.0;
        for (int i = 0; i <= kSteps; ++i) {
            const double x = step * i;
            double value = std::pow(x + 1.0, x);
            if (n > 0) value *= sine ? std::sin(omega * x) : std::cos(omega * x);
            sum += (i == 0 || i == kSteps) ? value / 2.0 : value;
        }
        return sum * step;
    }
};

// --- 4: assignment -------------------------------------------------------------------------------

// The least-cost assignment of workers to jobs (Hungarian method with potentials). The potentials
// are a certificate: they must be feasible and their sum must equal the assignment's cost.
class AssignmentKernel : public BenchKernel {
public:
    // Draws a new cost matrix on every unit, so each unit solves a different problem of the same
    // size.
    std::uint64_t RunUnit() override {
        for (auto& cost : m_cost) cost = static_cast<std::int64_t>(m_random.Below(10000));
        const std::int64_t total = Solve();
        return static_cast<std::uint64_t>(total);
    }

private:
    static constexpr int kSize = 48;
    // A large sentinel kept well below INT64_MAX, so subtracting potentials from it or comparing
    // it stays in range.
    static constexpr std::int64_t kInfinity = INT64_MAX / 4;

    // Rows and columns are 1-based here, because index 0 is the solver's dummy column. This helper
    // converts them to a 0-based row-major offset.
    std::int64_t Cost(int row, int column) const {
        return m_cost[static_cast<std::size_t>(row - 1) * kSize + static_cast<std::size_t>(column - 1)];
    }

    // For each new row, the dummy column 0 holds that row (match[0] = row), and shortest
    // augmenting paths grow column by column using reduced costs cost - u - v. `minimum` holds
    // each column's best reduced cost so far, `way` its predecessor column, `used` marks columns
    // already in the tree, and `match[c]` is the row assigned to column c (0 while the column is
    // free).
    std::int64_t Solve() {
        std::vector<std::int64_t> u(kSize + 1, 0);
        std::vector<std::int64_t> v(kSize + 1, 0);
        std::vector<std::int64_t> minimum(kSize + 1);
        std::vector<int> match(kSize + 1, 0);
        std::vector<int> way(kSize + 1, 0);
        std::vector<bool> used(kSize + 1);
        for (int row = 1; row <= kSize; ++row) {
            match[0] = row;
            int column0 = 0;
            std::fill(minimum.begin(), minimum.end(), kInfinity);
            std::fill(used.begin(), used.end(), false);
            // Each pass adds the column with the smallest reduced cost to the tree, until it
            // reaches a column that no row holds yet.
            do {
                used[static_cast<std::size_t>(column0)] = true;
                const int row0 = match[static_cast<std::size_t>(column0)];
                std::int64_t delta = kInfinity;
                int column1 = 0;
                for (int column = 1; column <= kSize; ++column) {
                    const auto c = static_cast<std::size_t>(column);
                    if (used[c]) continue;
                    // The reduced cost of reaching `column` from the row that holds column0. It is
                    // never negative while the potentials stay feasible.
                    const std::int64_t current = Cost(row0, column) - u[static_cast<std::size_t>(row0)] - v[c];
                    if (current < minimum[c]) {
                        minimum[c] = current;
                        way[c] = column0;
                    }
                    if (minimum[c] < delta) {
                        delta = minimum[c];
                        column1 = column;
                    }
                }
                // Moves the potentials by delta: rows in the tree gain and their columns lose the
                // same amount, so tree edges keep zero reduced cost, while columns outside the
                // tree have their pending minimum lowered to match.
                for (int column = 0; column <= kSize; ++column) {
                    const auto c = static_cast<std::size_t>(column);
                    if (used[c]) {
                        u[static_cast<std::size_t>(match[c])] += delta;
                        v[c] -= delta;
                    } else {
                        minimum[c] -= delta;
                    }
                }
                column0 = column1;
            } while (match[static_cast<std::size_t>(column0)] != 0);
            // Walks back along `way` from the free column, shifting each column's row one step
            // along the path. This adds the new row to the matching and keeps every earlier row
            // matched.
            do {
                const int column1 = way[static_cast<std::size_t>(column0)];
                match[static_cast<std::size_t>(column0)] = match[static_cast<std::size_t>(column1)];
                column0 = column1;
            } while (column0 != 0);
        }
        // Certificate: a permutation, feasible potentials, and equal primal and dual sums.
        std::int64_t primal = 0;
        // By linear-programming duality, feasible potentials (u + v <= cost everywhere) whose sum
        // equals the assignment's cost prove that the assignment has the least cost.
        std::int64_t dual = 0;
        std::vector<bool> rowSeen(kSize + 1);
        for (int column = 1; column <= kSize; ++column) {
            const int row = match[static_cast<std::size_t>(column)];
            // Each column must hold a distinct row in 1..kSize, otherwise `match` is not a
            // permutation. Row 0 can only appear if an augmentation was left unfinished.
            if (row < 1 || row > kSize || rowSeen[static_cast<std::size_t>(row)]) {
                Fail();
                return 0;
            }
            rowSeen[static_cast<std::size_t>(row)] = true;
            primal += Cost(row, column);
        }
        // Sums the potentials of real rows and columns only. v[0] also moves during the search,
        // but it belongs to the dummy column and is left out.
        for (int i = 1; i <= kSize; ++i) dual += u[static_cast<std::size_t>(i)] + v[static_cast<std::size_t>(i)];
        for (int row = 1; row <= kSize; ++row) {
            for (int column = 1; column <= kSize; ++column) {
                if (u[static_cast<std::size_t>(row)] + v[static_cast<std::size_t>(column)] > Cost(row, column)) Fail();
            }
        }
        if (primal != dual) Fail();
        return primal;
    }

    std::vector<std::int64_t> m_cost = std::vector<std::int64_t>(std::size_t{kSize} * kSize);
    BenchRandom m_random{0xA551};
};

// --- 5: IDEA -------------------------------------------------------------------------------------

using IdeaKey = std::array<std::uint16_t, 52>;

// 65537 is prime, so the nonzero residues form a multiplicative group. Representing 65536 as 0
// lets every residue fit in 16 bits. When a is 0, 65536*b is congruent to -b, which truncates to 1
// - b in 16 bits, and 0*0 gives 1.
std::uint16_t IdeaMultiply(std::uint16_t a, std::uint16_t b) {
    // Multiplication modulo 65537, with 0 standing for 65536.
    if (a == 0) return static_cast<std::uint16_t>(1 - b);
    if (b == 0) return static_cast<std::uint16_t>(1 - a);
    const std::uint32_t product = static_cast<std::uint32_t>(a) * b;
    const auto low = static_cast<std::uint16_t>(product);
    const auto high = static_cast<std::uint16_t>(product >> 16);
    // Because 2^16 is congruent to -1 modulo 65537, high*2^16 + low reduces to low - high; adding
    // 65537 when that is negative comes out as +1 in 16 bits. Example: 256*256 = 65536 gives high
    // 1 and low 0, so 0 - 1 + 1 = 0, which stands for 65536.
    return static_cast<std::uint16_t>(low - high + (low < high ? 1 : 0));
}

// The extended Euclidean algorithm on (65537, value) keeps t as the coefficient of value. When the
// remainder reaches 0, t0 times value is 1 modulo 65537, and a negative t0 is moved into range.
std::uint16_t IdeaInverse(std::uint16_t value) {
    if (value <= 1) return value;  // 0 (65536) and 1 are their own inverses
    std::int64_t t0 = 0;
    std::int64_t t1 = 1;
    std::int64_t r0 = 65537;
    std::int64_t r1 = value;
    while (r1 != 0) {
        const std::int64_t q = r0 / r1;
        std::int64_t next = r0 - q * r1;
        r0 = r1;
        r1 = next;
        next = t0 - q * t1;
        t0 = t1;
        t1 = next;
    }
    if (t0 < 0) t0 += 65537;
    return static_cast<std::uint16_t>(t0);
}

// Keeps the 128-bit user key as two 64-bit halves and takes eight 16-bit subkeys from them, most
// significant first. Before every later group of eight it rotates the whole 128-bit value left by
// 25 bits, carrying bits across the halves in both directions. 52 subkeys cover 8 rounds of 6 plus
// a 4-subkey output step.
IdeaKey IdeaEncryptionKey(const std::array<std::uint16_t, 8>& user) {
    IdeaKey key{};
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    for (int i = 0; i < 4; ++i) high = (high << 16) | user[static_cast<std::size_t>(i)];
    for (int i = 4; i < 8; ++i) low = (low << 16) | user[static_cast<std::size_t>(i)];
    for (std::size_t j = 0; j < key.size(); ++j) {
        if (j > 0 && j % 8 == 0) {
            const std::uint64_t newHigh = (high << 25) | (low >> 39);
            low = (low << 25) | (high >> 39);
            high = newHigh;
        }
        const std::size_t word = j % 8;
        key[j] = static_cast<std::uint16_t>(word < 4 ? high >> (48 - 16 * word) : low >> (48 - 16 * (word - 4)));
    }
    return key;
}

// Decryption uses the same IdeaBlock with the subkeys in reverse order. Multiplicative subkeys are
// inverted and additive ones are negated. The middle groups swap their two additive subkeys,
// because the rounds exchange the middle words, while the first and last groups keep their order.
// The two mixing subkeys of each round carry over unchanged, placed before the next group.
IdeaKey IdeaDecryptionKey(const IdeaKey& e) {
    IdeaKey d{};
    auto negative = [](std::uint16_t value) { return static_cast<std::uint16_t>(0 - value); };
    d[0] = IdeaInverse(e[48]);
    d[1] = negative(e[49]);
    d[2] = negative(e[50]);
    d[3] = IdeaInverse(e[51]);
    for (std::size_t round = 1; round < 8; ++round) {
        const std::size_t base = 48 - 6 * round;
        d[6 * round - 2] = e[base + 4];
        d[6 * round - 1] = e[base + 5];
        d[6 * round + 0] = IdeaInverse(e[base]);
        d[6 * round + 1] = negative(e[base + 2]);
        d[6 * round + 2] = negative(e[base + 1]);
        d[6 * round + 3] = IdeaInverse(e[base + 3]);
    }
    d[46] = e[4];
    d[47] = e[5];
    d[48] = IdeaInverse(e[0]);
    d[49] = negative(e[1]);
    d[50] = negative(e[2]);
    d[51] = IdeaInverse(e[3]);
    return d;
}

// Each round mixes the four words with four subkeys, then feeds two XORed combinations through a
// multiply-add step that uses two more subkeys. The result is XORed back into all four words, with
// the middle words exchanged. `k` advances through all 52 subkeys, ending at 51.
void IdeaBlock(const IdeaKey& key, const std::uint16_t* in, std::uint16_t* out) {
    std::uint16_t x1 = in[0];
    std::uint16_t x2 = in[1];
    std::uint16_t x3 = in[2];
    std::uint16_t x4 = in[3];
    std::size_t k = 0;
    for (int round = 0; round < 8; ++round) {
        x1 = IdeaMultiply(x1, key[k++]);
        x2 = static_cast<std::uint16_t>(x2 + key[k++]);
        x3 = static_cast<std::uint16_t>(x3 + key[k++]);
        x4 = IdeaMultiply(x4, key[k++]);
        // The values after key mixing are saved, because the final cross XORs need them after x3
        // and x2 have been overwritten.
        const std::uint16_t saved3 = x3;
        x3 = IdeaMultiply(static_cast<std::uint16_t>(x3 ^ x1), key[k++]);
        const std::uint16_t saved2 = x2;
        x2 = IdeaMultiply(static_cast<std::uint16_t>((x2 ^ x4) + x3), key[k++]);
        x3 = static_cast<std::uint16_t>(x3 + x2);
        x1 ^= x2;
        x4 ^= x3;
        x2 ^= saved3;
        x3 ^= saved2;
    }
    out[0] = IdeaMultiply(x1, key[k++]);
    // The output step reads x3 before x2, which undoes the last round's exchange of the middle
    // words.
    out[1] = static_cast<std::uint16_t>(x3 + key[k++]);
    out[2] = static_cast<std::uint16_t>(x2 + key[k++]);
    out[3] = IdeaMultiply(x4, key[k]);
}

// Enciphers a buffer and deciphers it again; the round trip must give the plain text back, and
// the key schedule must give the published answer for the cipher's test key.
class IdeaKernel : public BenchKernel {
public:
    // Runs a known-answer test once at construction. Any mismatch calls Fail before a unit runs.
    // The fixed working key is then expanded, together with its decryption schedule.
    IdeaKernel() {
        const IdeaKey testKey = IdeaEncryptionKey({1, 2, 3, 4, 5, 6, 7, 8});
        const std::uint16_t plain[4] = {0, 1, 2, 3};
        std::uint16_t cipher[4] = {};
        IdeaBlock(testKey, plain, cipher);
        if (cipher[0] != 0x11FB || cipher[1] != 0xED2B || cipher[2] != 0x0198 || cipher[3] != 0x6DE5) Fail();
        m_encrypt = IdeaEncryptionKey({0x2BD6, 0x459F, 0x82C5, 0xB300, 0x952C, 0x4910, 0x4881, 0xFF48});
        m_decrypt = IdeaDecryptionKey(m_encrypt);
    }

    std::uint64_t RunUnit() override {
        // Takes the top 16 bits of each 64-bit draw as a plain-text word.
        for (auto& word : m_plain) word = static_cast<std::uint16_t>(m_random.Next() >> 48);
        // 2048 words make 512 blocks of four words. Each block is enciphered into m_cipher and
        // then deciphered into m_back.
        for (std::size_t i = 0; i < kWords; i += 4) IdeaBlock(m_encrypt, &m_plain[i], &m_cipher[i]);
        for (std::size_t i = 0; i < kWords; i += 4) IdeaBlock(m_decrypt, &m_cipher[i], &m_back[i]);
        if (m_back != m_plain) Fail();
        return m_cipher[kWords / 2];
    }

private:
    static constexpr std::size_t kWords = 2048;  // 4 KiB
    IdeaKey m_encrypt{};
    IdeaKey m_decrypt{};
    std::vector<std::uint16_t> m_plain = std::vector<std::uint16_t>(kWords);
    std::vector<std::uint16_t> m_cipher = std::vector<std::uint16_t>(kWords);
    std::vector<std::uint16_t> m_back = std::vector<std::uint16_t>(kWords);
    BenchRandom m_random{0x1DEA};
};

// --- 6: neural network ---------------------------------------------------------------------------

// A small perceptron (35 inputs: a 5x7 bitmap, 16 hidden units, 8 outputs) trained by back
// propagation on 26 patterns. Every unit starts again from the same weights, so every unit does
// the same arithmetic (weights that run into the sigmoid's flat tails would make the work
// uneven); training must lower the error.
class NeuralNetworkKernel : public BenchKernel {
public:
    // Inputs are random bitmaps of 0.9/0.1 values. The targets for pattern p are the 8 bits of the
    // character code 'A' + p. Example: p = 0 gives 65 = 0b01000001, so outputs 0 and 6 aim for 0.9
    // and the rest for 0.1.
    NeuralNetworkKernel() {
        BenchRandom random(0x4E4E);
        for (auto& pattern : m_inputs) {
            for (auto& value : pattern) value = random.Below(2) ? 0.9 : 0.1;
        }
        for (std::size_t p = 0; p < kPatterns; ++p) {
            for (std::size_t o = 0; o < kOutputs; ++o) m_targets[p][o] = (('A' + p) >> o) & 1 ? 0.9 : 0.1;
        }
        // The starting weights are Unit() shifted down by 0.5 and are kept separately, so each
        // unit can copy them back.
        for (auto& weight : m_initialHidden) weight = random.Unit() - 0.5;
        for (auto& weight : m_initialOutput) weight = random.Unit() - 0.5;
    }

    std::uint64_t RunUnit() override {
        m_hiddenWeights = m_initialHidden;
        m_outputWeights = m_initialOutput;
        double firstError = 0.0;
        double lastError = 0.0;
        for (int epoch = 0; epoch < kEpochs; ++epoch) {
            double error = 0.0;
            // Training is online: each pattern updates the weights before the next one runs, so
            // the first epoch's error already reflects changes made within that epoch.
            for (std::size_t p = 0; p < kPatterns; ++p) error += Train(p);
            if (epoch == 0) firstError = error;
            lastError = error;
        }
        if (!(lastError < firstError)) Fail();
        // Converts the final epoch's summed squared error to a fixed-point checksum.
        return static_cast<std::uint64_t>(lastError * 1e9);
    }

private:
    static constexpr std::size_t kPatterns = 26;
    static constexpr std::size_t kInputs = 35;
    static constexpr std::size_t kHidden = 16;
    static constexpr std::size_t kOutputs = 8;
    static constexpr int kEpochs = 8;
    static constexpr double kRate = 0.5;

    static double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

    // Runs a forward pass through two sigmoid layers (no bias terms) and computes output deltas
    // from the error times the sigmoid slope s(1-s). It then computes the hidden deltas before any
    // weight changes. That order matters: updating the output weights first would back-propagate
    // through the already-changed weights.
    double Train(std::size_t p) {
        const auto& input = m_inputs[p];
        std::array<double, kHidden> hidden{};
        std::array<double, kOutputs> output{};
        for (std::size_t h = 0; h < kHidden; ++h) {
            double sum = 0.0;
            for (std::size_t i = 0; i < kInputs; ++i) sum += m_hiddenWeights[h * kInputs + i] * input[i];
            hidden[h] = Sigmoid(sum);
        }
        for (std::size_t o = 0; o < kOutputs; ++o) {
            double sum = 0.0;
            for (std::size_t h = 0; h < kHidden; ++h) sum += m_outputWeights[o * kHidden + h] * hidden[h];
            output[o] = Sigmoid(sum);
        }
        double error = 0.0;
        std::array<double, kOutputs> outputDelta{};
        for (std::size_t o = 0; o < kOutputs; ++o) {
            const double difference = m_targets[p][o] - output[o];
            error += difference * difference;
            outputDelta[o] = difference * output[o] * (1.0 - output[o]);
        }
        std::array<double, kHidden> hiddenDelta{};
        for (std::size_t h = 0; h < kHidden; ++h) {
            double sum = 0.0;
            for (std::size_t o = 0; o < kOutputs; ++o) sum += outputDelta[o] * m_outputWeights[o * kHidden + h];
            hiddenDelta[h] = sum * hidden[h] * (1.0 - hidden[h]);
        }
        for (std::size_t o = 0; o < kOutputs; ++o) {
            for (std::size_t h = 0; h < kHidden; ++h)
                m_outputWeights[o * kHidden + h] += kRate * outputDelta[o] * hidden[h];
        }
        for (std::size_t h = 0; h < kHidden; ++h) {
            for (std::size_t i = 0; i < kInputs; ++i)
                m_hiddenWeights[h * kInputs + i] += kRate * hiddenDelta[h] * input[i];
        }
        return error;
    }

    std::array<std::array<double, kInputs>, kPatterns> m_inputs{};
    std::array<std::array<double, kOutputs>, kPatterns> m_targets{};
    // Weights are stored row-major by destination unit: the hidden weight from input i to unit h
    // sits at h*kInputs + i.
    std::array<double, kHidden * kInputs> m_initialHidden{};
    std::array<double, kOutputs * kHidden> m_initialOutput{};
    std::array<double, kHidden * kInputs> m_hiddenWeights{};
    std::array<double, kOutputs * kHidden> m_outputWeights{};
};

// --- 7: greatest common divisor ------------------------------------------------------------------

// Greatest common divisors of pairs that share a known factor, by Euclid's division method and by
// the binary method; both must agree and be a multiple of the shared factor.
class GcdKernel : public BenchKernel {
public:
    // Each pair is built as two multiples of a common factor, so their gcd is at least that
    // factor. The 40-bit multipliers keep the products well inside 64 bits for factors near 2^20.
    std::uint64_t RunUnit() override {
        std::uint64_t checksum = 0;
        for (int pair = 0; pair < kPairs; ++pair) {
            // Adding 1 keeps the factor nonzero, so the `% factor` check below never divides by
            // zero.
            const std::uint64_t factor = 1 + m_random.Below(1U << 20);
            const std::uint64_t a = factor * (1 + (m_random.Next() >> 24));
            const std::uint64_t b = factor * (1 + (m_random.Next() >> 24));
            const std::uint64_t euclid = Euclid(a, b);
            if (euclid != Binary(a, b) || euclid % factor != 0) Fail();
            checksum += euclid;
        }
        return checksum;
    }

private:
    static constexpr int kPairs = 512;

    static std::uint64_t Euclid(std::uint64_t a, std::uint64_t b) {
        while (b != 0) {
            const std::uint64_t rest = a % b;
            a = b;
            b = rest;
        }
        return a;
    }
    // Binary (Stein) method: the shared power of two is the trailing zeros of a|b, meaning the
    // smaller of the two counts. Both values are then kept odd, and subtracting the smaller from
    // the larger gives an even number whose twos are stripped on the next pass. Example: 12 and 18
    // give shift 1, a = 3, b = 9 → 6 → 3 → 0, so the result is 3 << 1 = 6.
    static std::uint64_t Binary(std::uint64_t a, std::uint64_t b) {
        if (a == 0) return b;
        if (b == 0) return a;
        const int shift = std::countr_zero(a | b);
        a >>= std::countr_zero(a);
        do {
            b >>= std::countr_zero(b);
            if (a > b) std::swap(a, b);
            b -= a;
        } while (b != 0);
        return a << shift;
    }

    BenchRandom m_random{0x6CD};
};

// --- 8: Huffman ----------------------------------------------------------------------------------

// Builds the Huffman code of a text with a skewed letter distribution, encodes the text and
// decodes it again; the round trip must give the text back.
class HuffmanKernel : public BenchKernel {
public:
    // Draws a new 8192-symbol text over 64 symbols on every unit and rebuilds the code from its
    // counts, so the tree shape varies from unit to unit.
    std::uint64_t RunUnit() override {
        for (auto& symbol : m_text) {
            // The minimum of two uniform draws: low symbols are far more frequent.
            symbol = static_cast<std::uint8_t>(std::min(m_random.Below(64), m_random.Below(64)));
        }
        BuildCode();
        Encode();
        Decode();
        if (m_decoded != m_text) Fail();
        // The encoded length in bits is the checksum; it depends on the code built for this text.
        return m_bitCount;
    }

private:
    static constexpr std::size_t kLength = 8192;
    static constexpr int kSymbols = 256;

    struct Node {
        std::uint32_t weight = 0;
        int left = -1;
        int right = -1;
    };

    // Nodes 0..255 are the leaves, so a leaf's index equals its symbol, which Decode relies on.
    // Leaves of absent symbols exist but never enter the queue. The min-queue of (weight, node)
    // pairs breaks weight ties by the lower node index, then merges the two lightest nodes until
    // one root is left. With a single distinct symbol, that leaf itself becomes the root.
    void BuildCode() {
        std::array<std::uint32_t, kSymbols> counts{};
        for (std::uint8_t symbol : m_text) ++counts[symbol];
        m_nodes.clear();
        using Entry = std::pair<std::uint32_t, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        for (int symbol = 0; symbol < kSymbols; ++symbol) {
            m_nodes.push_back({counts[static_cast<std::size_t>(symbol)], -1, -1});
            if (counts[static_cast<std::size_t>(symbol)] > 0)
                queue.push({counts[static_cast<std::size_t>(symbol)], symbol});
        }
        while (queue.size() > 1) {
            const Entry first = queue.top();
            queue.pop();
            const Entry second = queue.top();
            queue.pop();
            m_nodes.push_back({first.first + second.first, first.second, second.second});
            queue.push({first.first + second.first, static_cast<int>(m_nodes.size() - 1)});
        }
        m_root = queue.top().second;
        m_codes.fill({});
        AssignCodes(m_root, 0, 0U);
    }

    // Builds codes least significant bit first: the branch taken at depth d becomes bit d, with 0
    // for left and 1 for right. A root that is itself a leaf gets the one-bit code 0, so every
    // symbol costs at least one bit.
    void AssignCodes(int node, std::uint64_t bits, unsigned length) {
        const Node& current = m_nodes[static_cast<std::size_t>(node)];
        if (current.left < 0) {
            m_codes[static_cast<std::size_t>(node)] = {bits, length == 0 ? 1 : static_cast<int>(length)};
            return;
        }
        if (length >= 63) {
            Fail();  // codes are kept in 64 bits; this text cannot make one that long
            return;
        }
        AssignCodes(current.left, bits, length + 1);
        AssignCodes(current.right, bits | (1ULL << length), length + 1);
    }

    // The buffer is cleared first because Encode only ORs in the one bits. Bits go out in the same
    // low-to-high order that Decode reads them from root to leaf.
    void Encode() {
        std::fill(m_bits.begin(), m_bits.end(), 0);
        m_bitCount = 0;
        for (std::uint8_t symbol : m_text) {
            const auto [bits, length] = m_codes[symbol];
            for (int i = 0; i < length; ++i) {
                if ((bits >> i) & 1) m_bits[m_bitCount / 64] |= 1ULL << (m_bitCount % 64);
                ++m_bitCount;
            }
        }
    }

    // Walks from the root to a leaf for each symbol and turns the leaf's node index straight back
    // into its symbol.
    void Decode() {
        std::size_t bit = 0;
        for (auto& symbol : m_decoded) {
            int node = m_root;
            if (m_nodes[static_cast<std::size_t>(node)].left < 0) {
                ++bit;  // a text of one symbol has a one-bit code
            }
            while (m_nodes[static_cast<std::size_t>(node)].left >= 0) {
                const bool one = (m_bits[bit / 64] >> (bit % 64)) & 1;
                const Node& current = m_nodes[static_cast<std::size_t>(node)];
                node = one ? current.right : current.left;
                ++bit;
            }
            symbol = static_cast<std::uint8_t>(node);
        }
    }

    std::vector<std::uint8_t> m_text = std::vector<std::uint8_t>(kLength);
    std::vector<std::uint8_t> m_decoded = std::vector<std::uint8_t>(kLength);
    // Room for 32 bits a symbol: codes of a 64-letter alphabet from 8192 symbols stay far shorter.
    std::vector<std::uint64_t> m_bits = std::vector<std::uint64_t>(kLength * 32 / 64 + 1);
    std::vector<Node> m_nodes;
    // Holds (code bits, length) per symbol. Symbols absent from the text keep length 0 and are
    // never encoded.
    std::array<std::pair<std::uint64_t, int>, kSymbols> m_codes{};
    int m_root = 0;
    std::size_t m_bitCount = 0;
    BenchRandom m_random{0x4AFF};
};

// --- 9: floating-point polynomial ----------------------------------------------------------------

// A polynomial of degree 24 and its derivative at many points by Horner's rule; a sample is
// checked against the sum of the terms.
class PolynomialKernel : public BenchKernel {
public:
    // The coefficients are fixed at construction from a fixed seed and scaled to lie between -1
    // and 1.
    PolynomialKernel() {
        BenchRandom random(0x9017);
        for (auto& coefficient : m_coefficients) coefficient = 2.0 * random.Unit() - 1.0;
    }

    std::uint64_t RunUnit() override {
        double sum = 0.0;
        // The points move by up to 999e-6 as m_round advances, so successive units evaluate
        // slightly different x values.
        const double shift = 1e-6 * static_cast<double>(m_round++ % 1000);
        for (int i = 0; i < kPoints; ++i) {
            const double x = -1.0 + 2.0 * i / kPoints + shift;
            double value = m_coefficients[kDegree];
            double slope = 0.0;
            for (int k = kDegree - 1; k >= 0; --k) {
                // The slope is updated from the old value before the value itself is updated,
                // which yields the derivative alongside the value. Example: for c0 + c1 x + c2
                // x^2, slope becomes c2 and then 2 c2 x + c1, while value becomes c2 x^2 + c1 x +
                // c0.
                slope = slope * x + value;
                value = value * x + m_coefficients[static_cast<std::size_t>(k)];
            }
            sum += value + 1e-3 * slope;
            // Every 512th point (8 per unit) is recomputed as a plain sum of powers, with a
            // tolerance that is relative for large values and absolute near zero.
            if (i % 512 == 0) {
                double direct = 0.0;
                double power = 1.0;
                for (int k = 0; k <= kDegree; ++k) {
                    direct += m_coefficients[static_cast<std::size_t>(k)] * power;
                    power *= x;
                }
                if (!(std::fabs(direct - value) <= 1e-9 * (1.0 + std::fabs(direct)))) Fail();
            }
        }
        return static_cast<std::uint64_t>(std::fabs(sum) * 1e6);
    }

private:
    static constexpr int kDegree = 24;
    static constexpr int kPoints = 4096;
    std::array<double, kDegree + 1> m_coefficients{};
    std::uint64_t m_round = 0;
};

// Instantiates one creation function per kernel type, so each table entry in ProcessorKernel is a
// plain function pointer that builds a fresh kernel.
template <typename Kernel>
std::unique_ptr<BenchKernel> Make() {
    return std::make_unique<Kernel>();
}

}  // namespace

// The table order matches the sub-test numbers 0..9 used in the section headings. An index outside
// that range gives nullptr instead of reading past the table.
KernelFactory ProcessorKernel(int index) {
    static constexpr std::array<KernelFactory, kProcessorSubTestCount> kFactories = {
        &Make<IntegerSortKernel>, &Make<BitFieldKernel>,  &Make<EmulatedFloatKernel>, &Make<FourierKernel>,
        &Make<AssignmentKernel>,  &Make<IdeaKernel>,      &Make<NeuralNetworkKernel>, &Make<GcdKernel>,
        &Make<HuffmanKernel>,     &Make<PolynomialKernel>};
    if (index < 0 || index >= kProcessorSubTestCount) return nullptr;
    return kFactories[static_cast<std::size_t>(index)];
}

}  // namespace kestrix::bench
