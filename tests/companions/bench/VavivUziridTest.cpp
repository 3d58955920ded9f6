#include <gtest/gtest.h>

#include <string>

#include <dlfcn.h>

namespace tessel {
namespace {

// The page checks for the whole benchmark set in the program folder; each file must be a library
// that loads, and this one carries none of the others' functions.
TEST(BenchmarkLibrarySet, EveryFileIsALoadableLibrary) {
    for (const char* name : {"Kestrix_Bench.dll", "TSLBenchmark.dll", "Kestrix11.dll", "VavivUzirid.dll"}) {
        const std::string path = std::string(TESSEL_PROGRAM_BUILD_DIR) + "/" + name;
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << name << ": " << dlerror();
        if (std::string(name) == "VavivUzirid.dll") {
            for (const char* function : {"Run_nBench", "TSLBenchmark_Run", "DiskBenchmark"}) {
                EXPECT_EQ(dlsym(library, function), nullptr) << function;
            }
        }
        dlclose(library);
    }
}

}  // namespace
}  // namespace tessel
