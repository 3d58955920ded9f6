#pragma once
// The benchmark companion libraries of the program folder, reached through their C exports:
//
//   Kestrix_Bench.dll  void Run_nBench(int group, int* result, void* context,
//                                      void (*progress)(int index, void* context), int threadCount)
//                      void Terminate_nBench()
//   TSLBenchmark.dll   int TSLBenchmark_Run(int), double TSLBenchmark_GetFPS(), and
//                      TSLBenchmark_Cleanup, _GetFrameWidth, _GetFrameHeight, which must be there
//   Kestrix11.dll      double DiskBenchmark(int mode, const char* drive, int blockKiB)
//
// A library is opened through the loader given (the program's checks its bytes against the
// manifest first) and closed when the object that wraps it goes.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "benchmark/BenchmarkLibraries.h"
#include "platform/SharedLibrary.h"

namespace tessel {

inline constexpr std::string_view kNBenchLibraryName = "Kestrix_Bench.dll";
inline constexpr std::string_view kGraphicsLibraryName = "TSLBenchmark.dll";
inline constexpr std::string_view kDiskLibraryName = "Kestrix11.dll";
/// Checked with the other two when the page is made; nothing in it is called.
inline constexpr std::string_view kCheckedOnlyLibraryName = "VavivUzirid.dll";

class CompanionBenchmarkLibraries : public BenchmarkLibraries {
public:
    /// Opens a library by its file name in the program folder; null when it cannot be loaded.
    using Loader = std::function<std::unique_ptr<platform::SharedLibrary>(std::string_view fileName)>;

    explicit CompanionBenchmarkLibraries(Loader loader);

    /// A loader that opens the file of that name in `folder` without further checks.
    static Loader FolderLoader(std::filesystem::path folder);

    std::unique_ptr<NBenchLibrary> OpenNBench() override;
    std::unique_ptr<GraphicsLibrary> OpenGraphics(GraphicsLoadError& error) override;
    std::unique_ptr<DiskLibrary> OpenDisk() override;

private:
    Loader m_loader;
};

}  // namespace tessel
