// Loads TSLBenchmark.dll (path in argv[1]), runs it once and writes the run's result and frame
// rate on one line to the file argv[2], so a test can run the library in an environment of its
// own choosing (the EGL vendor libraries are chosen once per process).
#include <cstdio>

#include <dlfcn.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return 3;
    using Run = int (*)(int);
    using GetFps = double (*)();
    const auto run = reinterpret_cast<Run>(dlsym(library, "TSLBenchmark_Run"));
    const auto getFps = reinterpret_cast<GetFps>(dlsym(library, "TSLBenchmark_GetFPS"));
    if (run == nullptr || getFps == nullptr) return 4;
    const int result = run(0);
    std::FILE* output = std::fopen(argv[2], "we");
    if (output == nullptr) return 5;
    const bool written = std::fprintf(output, "%d %.6f\n", result, getFps()) > 0;
    return std::fclose(output) == 0 && written ? 0 : 6;
}
