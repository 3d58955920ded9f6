#pragma once
// The time scale shared by the benchmark libraries. Every phase runs for a fixed time; the
// environment variable KESTRIX_BENCH_SECONDS_SCALE (a number in (0, 10], e.g. 0.05) multiplies
// those times so that tests finish in a second or two. Anything else leaves the times as they are.
#include <cstdlib>

namespace kestrix::bench {

inline double SecondsScale() {
    const char* text = std::getenv("KESTRIX_BENCH_SECONDS_SCALE");
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(scale > 0.0) || scale > 10.0) return 1.0;
    return scale;
}

}  // namespace kestrix::bench
