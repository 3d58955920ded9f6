/*
 * Wraps each companion library in an object that owns the opened library together with the
 * function pointers looked up in it, so the pointers live exactly as long as the wrapper. The open
 * methods ask the injected loader for a file, look up the exports and return null when the file or
 * a needed export is missing; only the graphics one reports which of the two happened. The
 * processor wrapper is built even without its run export and then answers CanRun with false, while
 * the graphics and disk wrappers are only built once their pointers are found.
 */
#include "benchmark/CompanionBenchmarkLibraries.h"

#include "base/Log.h"

namespace tessel {
namespace {

using ProgressFunction = void(int index, void* context);
using RunNBenchFunction = void(int group, int* result, void* context, ProgressFunction* progress, int threadCount);
using TerminateNBenchFunction = void();
using GraphicsRunFunction = int(int reserved);
using GraphicsFpsFunction = double();
using DiskBenchmarkFunction = double(int mode, const char* drive, int blockKiB);

// The library calls this on its measuring thread; nothing may leave through the C frame.
extern "C" void ForwardSubTestProgress(int index, void* context) {
    // The context is the SubTestProgress copy that Run handed to the library; an empty function is
    // skipped, because calling it would throw.
    const auto* progress = static_cast<const SubTestProgress*>(context);
    if (progress == nullptr || !*progress) return;
    // An exception is caught here, traced with the sub-test index, and the measurement goes on.
    try {
        (*progress)(index);
    } catch (...) {
        TESSEL_TRACE("benchmark", "progress handler failed for sub-test " << index);
    }
}

class CompanionNBench : public NBenchLibrary {
public:
    // Members initialise in declaration order, so m_library is moved in before both lookups use
    // it; putting the pointer fields first would look up through an empty pointer.
    explicit CompanionNBench(std::unique_ptr<platform::SharedLibrary> library)
        : m_library(std::move(library)),
          m_run(m_library->Lookup<RunNBenchFunction>("Run_nBench")),
          m_terminate(m_library->Lookup<TerminateNBenchFunction>("Terminate_nBench")) {}

    bool CanRun() const override { return m_run != nullptr; }

    long long Run(int group, int threadCount, const SubTestProgress& progress) override {
        // Without the run export nothing is measured and the result is 0.
        if (m_run == nullptr) return 0;
        int result = 0;
        // The context pointer points at this local, so it is valid only until Run returns.
        SubTestProgress forwarded = progress;
        m_run(group, &result, &forwarded, &ForwardSubTestProgress, threadCount);
        // The library writes an int, so the result is within int's range even though it widens to
        // long long here.
        return result;
    }

    void Terminate() override {
        // Terminate does nothing when the library has no such export.
        if (m_terminate != nullptr) m_terminate();
    }

private:
    std::unique_ptr<platform::SharedLibrary> m_library;
    RunNBenchFunction* m_run;
    TerminateNBenchFunction* m_terminate;
};

class CompanionGraphics : public GraphicsLibrary {
public:
    CompanionGraphics(std::unique_ptr<platform::SharedLibrary> library, GraphicsRunFunction* run,
                      GraphicsFpsFunction* fps)
        : m_library(std::move(library)), m_run(run), m_fps(fps) {}

    // The library's single argument is always passed as 0.
    int Run() override { return m_run(0); }
    double FramesPerSecond() override { return m_fps(); }

private:
    std::unique_ptr<platform::SharedLibrary> m_library;
    GraphicsRunFunction* m_run;
    GraphicsFpsFunction* m_fps;
};

class CompanionDisk : public DiskLibrary {
public:
    CompanionDisk(std::unique_ptr<platform::SharedLibrary> library, DiskBenchmarkFunction* measure)
        : m_library(std::move(library)), m_measure(measure) {}

    double Measure(int mode, const std::string& drive, int blockKiB) override {
        // The pointer from c_str stays valid for the call because drive is held by reference
        // throughout it.
        return m_measure(mode, drive.c_str(), blockKiB);
    }

private:
    std::unique_ptr<platform::SharedLibrary> m_library;
    DiskBenchmarkFunction* m_measure;
};

}  // namespace

CompanionBenchmarkLibraries::CompanionBenchmarkLibraries(Loader loader) : m_loader(std::move(loader)) {}

CompanionBenchmarkLibraries::Loader CompanionBenchmarkLibraries::FolderLoader(std::filesystem::path folder) {
    // The lambda owns its copy of the folder, so the loader keeps working after the caller's path
    // is gone.
    return [folder = std::move(folder)](std::string_view fileName) {
        std::string error;
        auto library = platform::SharedLibrary::Open(folder / std::string(fileName), &error);
        // A failure is only traced; the caller sees a null library.
        if (!library) TESSEL_TRACE("benchmark", "cannot load " << fileName << ": " << error);
        return library;
    };
}

std::unique_ptr<NBenchLibrary> CompanionBenchmarkLibraries::OpenNBench() {
    // An empty loader counts the same as a library that cannot be loaded.
    auto library = m_loader ? m_loader(kNBenchLibraryName) : nullptr;
    if (!library) return nullptr;
    return std::make_unique<CompanionNBench>(std::move(library));
}

std::unique_ptr<GraphicsLibrary> CompanionBenchmarkLibraries::OpenGraphics(GraphicsLoadError& error) {
    auto library = m_loader ? m_loader(kGraphicsLibraryName) : nullptr;
    if (!library) {
        error = GraphicsLoadError::NotLoaded;
        return nullptr;
    }
    auto* run = library->Lookup<GraphicsRunFunction>("TSLBenchmark_Run");
    auto* fps = library->Lookup<GraphicsFpsFunction>("TSLBenchmark_GetFPS");
    // The other three are part of the library's contract: a library without them is not ours.
    const bool complete = run != nullptr && fps != nullptr && library->Symbol("TSLBenchmark_Cleanup") != nullptr &&
                          library->Symbol("TSLBenchmark_GetFrameWidth") != nullptr &&
                          library->Symbol("TSLBenchmark_GetFrameHeight") != nullptr;
    if (!complete) {
        error = GraphicsLoadError::MissingFunction;
        return nullptr;
    }
    // The error is written on every path, so a caller may read it after any call.
    error = GraphicsLoadError::None;
    return std::make_unique<CompanionGraphics>(std::move(library), run, fps);
}

std::unique_ptr<DiskLibrary> CompanionBenchmarkLibraries::OpenDisk() {
    auto library = m_loader ? m_loader(kDiskLibraryName) : nullptr;
    if (!library) return nullptr;
    auto* measure = library->Lookup<DiskBenchmarkFunction>("DiskBenchmark");
    // A disk library without its export is closed here, when the local owner goes out of scope.
    if (measure == nullptr) return nullptr;
    return std::make_unique<CompanionDisk>(std::move(library), measure);
}

}  // namespace tessel
