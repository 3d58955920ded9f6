// The disk check's scan against dd over the same loop device in the same run: the scan should read
// at the disk's own speed, so its rate is compared with `dd iflag=direct bs=256K`, which reads the
// same 256 KiB blocks past the page cache without timing each one. Counters:
//
//   scan_MBps, dd_MBps   the two rates of each iteration (decimal megabytes per second)
//   ratio                scan rate / dd rate; the goal is at least 0.9
//
// Needs root (losetup). The device is a loop device over a file of $TESSEL_DISKSCAN_MB megabytes
// (256 by default) in /var/tmp; it is detached and the file removed at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "diskcheck/DeviceBlockReader.h"
#include "diskcheck/DiskCheckRules.h"
#include "diskcheck/TCheckThread.h"
#include "platform/Process.h"

namespace {

using namespace tessel;

bool Run(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    platform::SpawnOptions options;
    options.output = platform::OutputMode::Capture;
    options.error = platform::OutputMode::Capture;
    auto spawned = platform::Spawn(arguments, options);
    if (!spawned) return false;
    const auto captured = spawned.child->ReadOutput(std::chrono::minutes(10));
    const auto status = spawned.child->Wait(std::chrono::minutes(10));
    if (output != nullptr) *output = captured.output;
    return status && status->Succeeded();
}

class LoopImage {
public:
    explicit LoopImage(std::uint64_t bytes) {
        std::random_device random;
        m_image = std::filesystem::path("/var/tmp") / ("tessel-diskscan-" + std::to_string(random()) + ".img");
        {
            // Written, not sparse: every block is real data in the file.
            std::ofstream image(m_image, std::ios::binary);
            const std::string chunk(1 << 20, '\x5a');
            for (std::uint64_t written = 0; written < bytes; written += chunk.size()) image << chunk;
        }
        std::string device;
        if (Run({"losetup", "--find", "--show", m_image.string()}, &device) && !device.empty()) {
            m_device = device.substr(0, device.find('\n'));
        }
    }
    ~LoopImage() {
        if (!m_device.empty()) Run({"losetup", "--detach", m_device});
        std::error_code error;
        std::filesystem::remove(m_image, error);
    }
    const std::string& Device() const { return m_device; }

private:
    std::filesystem::path m_image;
    std::string m_device;
};

void BM_ScanAgainstDd(benchmark::State& state) {
    if (::geteuid() != 0) {
        state.SkipWithError("needs root: the bench sets up a loop device");
        return;
    }
    const char* megabytes = std::getenv("TESSEL_DISKSCAN_MB");
    const std::uint64_t bytes = (megabytes ? std::strtoull(megabytes, nullptr, 10) : 256) * 1024 * 1024;
    const LoopImage loop(bytes);
    if (loop.Device().empty()) {
        state.SkipWithError("losetup could not attach a loop device");
        return;
    }
    TDISKINFO entry;
    entry.isPhysical = true;
    entry.device = entry.diskDevice = std::filesystem::path(loop.Device()).filename().string();
    entry.endOffset = entry.totalBytes = bytes;

    double scanSeconds = 0;
    double ddSeconds = 0;
    for (auto _ : state) {
        const auto ddStart = std::chrono::steady_clock::now();
        if (!Run({"dd", "if=" + loop.Device(), "of=/dev/null", "bs=256K", "iflag=direct"})) {
            state.SkipWithError("dd failed");
            return;
        }
        ddSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - ddStart).count();

        const auto scanStart = std::chrono::steady_clock::now();
        auto opening = OpenDeviceBlockReader(entry);
        if (!opening.reader) {
            state.SkipWithError(("the scan could not open the device: " + opening.error).c_str());
            return;
        }
        std::uint64_t blocks = 0;
        const CheckEnd end = RunCheck(entry, kCheckBlockSize, opening.reader.get(), DefaultClock(), {},
                                      [&blocks](const std::vector<BlockResult>& batch) { blocks += batch.size(); });
        opening.reader.reset();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - scanStart).count();
        scanSeconds += seconds;
        state.SetIterationTime(seconds);
        if (blocks != bytes / kCheckBlockSize || end.stopped) {
            state.SkipWithError("the scan did not read every block");
            return;
        }
    }
    const double total = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["scan_MBps"] = total / scanSeconds;
    state.counters["dd_MBps"] = total / ddSeconds;
    state.counters["ratio"] = ddSeconds / scanSeconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ScanAgainstDd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
