#pragma once
// The measurements behind one seam: the processor and memory library, the graphics library and the
// disk library, and the loader that opens them. The program opens the companion libraries of its
// folder (CompanionBenchmarkLibraries.h); tests hand in fakes.
#include <functional>
#include <memory>
#include <string>

namespace tessel {

/// Told of the index of each sub-test as it starts; called on the measuring thread.
using SubTestProgress = std::function<void(int index)>;

/// "Kestrix_Bench.dll": groups 1 and 3 measure the processor, group 2 the memory.
class NBenchLibrary {
public:
    virtual ~NBenchLibrary() = default;
    /// The measurement function is there.
    virtual bool CanRun() const = 0;
    /// Runs `group` on `threadCount` threads and returns its value; may throw when the library
    /// fails. Called on a worker thread.
    virtual long long Run(int group, int threadCount, const SubTestProgress& progress) = 0;
    /// Asks a running Run to return early; any thread.
    virtual void Terminate() = 0;
};

/// "TSLBenchmark.dll": renders its scene on the calling thread.
class GraphicsLibrary {
public:
    virtual ~GraphicsLibrary() = default;
    /// 0 on success; may throw when the library fails.
    virtual int Run() = 0;
    /// The frame rate of the last run.
    virtual double FramesPerSecond() = 0;
};

/// "Kestrix11.dll": the throughput of one disk mode.
class DiskLibrary {
public:
    virtual ~DiskLibrary() = default;
    /// `mode` 0 reads, 1 writes; `drive` is a drive text such as "C:". 0 means no result; may throw.
    virtual double Measure(int mode, const std::string& drive, int blockKiB) = 0;
};

enum class GraphicsLoadError { None, NotLoaded, MissingFunction };

class BenchmarkLibraries {
public:
    virtual ~BenchmarkLibraries() = default;
    /// The processor and memory library; null when it cannot be loaded (a library without its
    /// measurement function is returned, with CanRun false).
    virtual std::unique_ptr<NBenchLibrary> OpenNBench() = 0;
    /// The graphics library; null with `error` NotLoaded or MissingFunction (any of its five
    /// functions is missing).
    virtual std::unique_ptr<GraphicsLibrary> OpenGraphics(GraphicsLoadError& error) = 0;
    /// The disk library; null when the library or its function is missing.
    virtual std::unique_ptr<DiskLibrary> OpenDisk() = 0;
};

}  // namespace tessel
