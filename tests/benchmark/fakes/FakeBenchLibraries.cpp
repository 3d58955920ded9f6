// Stand-ins for the benchmark companion libraries with fixed, recognisable results, built under the
// companions' file names into a test folder: FAKE_VARIANT_complete exports everything,
// FAKE_VARIANT_broken leaves out a function the program needs. One of FAKE_LIBRARY_Kestrix_Bench,
// FAKE_LIBRARY_TSLBenchmark or FAKE_LIBRARY_Kestrix11 picks the library.
#include <atomic>
#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(FAKE_LIBRARY_Kestrix_Bench)
namespace {
std::atomic<bool> g_terminated{false};
}  // namespace

#if defined(FAKE_VARIANT_complete)
// Group g on t threads measures g × 1000 + t; the sub-test index reported is the group.
FAKE_EXPORT void Run_nBench(int group, int* result, void* context, void (*progress)(int, void*), int threadCount) {
    if (progress != nullptr) progress(group, context);
    *result = g_terminated.exchange(false) ? 0 : group * 1000 + threadCount;
}
#endif

FAKE_EXPORT void Terminate_nBench() {
    g_terminated.store(true);
}
#endif

#if defined(FAKE_LIBRARY_TSLBenchmark)
FAKE_EXPORT int TSLBenchmark_Run(int reserved) {
    return reserved == 0 ? 0 : 1;
}
FAKE_EXPORT double TSLBenchmark_GetFPS() {
    return 2.5;
}
#if defined(FAKE_VARIANT_complete)
FAKE_EXPORT void TSLBenchmark_Cleanup() {}
#endif
FAKE_EXPORT int TSLBenchmark_GetFrameWidth() {
    return 800;
}
FAKE_EXPORT int TSLBenchmark_GetFrameHeight() {
    return 600;
}
#endif

#if defined(FAKE_LIBRARY_Kestrix11)
#if defined(FAKE_VARIANT_complete)
// Reads 400, writes 600 on the system drive "C:"; anything else has no result.
FAKE_EXPORT double DiskBenchmark(int mode, const char* drive, int blockKiB) {
    if (drive == nullptr || std::strcmp(drive, "C:") != 0 || blockKiB != 1024) return 0.0;
    return mode == 0 ? 400.0 : mode == 1 ? 600.0 : 0.0;
}
#else
FAKE_EXPORT double DiskBench(int, const char*, int) {
    return 1.0;
}
#endif
#endif
