#pragma once
// The ten processor sub-tests of Kestrix_Bench.dll, by their index in the progress callback.
#include <cstddef>

#include "BenchKernel.h"

namespace kestrix::bench {

inline constexpr int kProcessorSubTestCount = 10;

/// The kernel of sub-test `index` (0..9): 0 integer sort, 1 bit fields, 2 emulated floating point,
/// 3 Fourier coefficients, 4 assignment, 5 IDEA, 6 neural network, 7 greatest common divisor,
/// 8 Huffman, 9 floating-point polynomial. Null for any other index.
KernelFactory ProcessorKernel(int index);

}  // namespace kestrix::bench
