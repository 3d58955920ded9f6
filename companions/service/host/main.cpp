// KestrixService.exe: the hardware service. Without arguments it probes this machine; with
// "--replay FILE" it plays a script instead; "--dump FILE" writes this machine's detection as a
// script and exits.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "engine/ReplayScript.h"
#include "host/ProbeSource.h"
#include "host/ServiceHost.h"
#include "platform/ProcessInit.h"
#include "platform/TerminationRequest.h"

namespace {

using namespace tessel;
using namespace tessel::service;

// Printed to stderr whenever Parse fails, after which main exits with status 2.
constexpr char kUsage[] =
    "usage: KestrixService.exe [--sysroot DIR] [--replay FILE | --dump FILE] [--time-scale N]\n"
    "                          [--max-clients N]\n"
    "  --sysroot DIR     probe the tree below DIR as if it were / (a captured machine)\n"
    "  --replay FILE     play a replay script instead of probing\n"
    "  --dump FILE       write this machine's detection as a replay script and exit\n"
    "  --time-scale N    run the service's clock N times faster (for tests)\n"
    "  --max-clients N   serve at most N pipe connections at once (64; tests use fewer)\n";

// Holds the parsed command line. Leaving maxClients unset keeps the HostOptions default of 64, and
// Parse rejects having both replay and dump.
struct Arguments {
    std::string sysroot = "/";
    std::optional<std::string> replay;
    std::optional<std::string> dump;
    double timeScale = 1.0;
    std::optional<std::size_t> maxClients;
};

// Every option takes exactly one value. An option given as the last argument, an unknown option, a
// malformed number, or both --replay and --dump makes the result nullopt. A repeated option
// overwrites the earlier value.
std::optional<Arguments> Parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (option == "--sysroot") {
            arguments.sysroot = value;
        } else if (option == "--replay") {
            arguments.replay = value;
        } else if (option == "--dump") {
            arguments.dump = value;
        } else if (option == "--time-scale") {
            // The value must be consumed completely, so "2x" fails because parsing stops at "x".
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), arguments.timeScale);
            // The negated comparison also rejects NaN as well as zero and negative scales.
            if (error != std::errc{} || end != value.data() + value.size() || !(arguments.timeScale > 0)) {
                return std::nullopt;
            }
        } else if (option == "--max-clients") {
            std::size_t count = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
            // A count of zero is refused, so the host is always allowed at least one connection.
            if (error != std::errc{} || end != value.data() + value.size() || count == 0) return std::nullopt;
            arguments.maxClients = count;
        } else {
            return std::nullopt;
        }
    }
    if (arguments.replay && arguments.dump) return std::nullopt;
    return arguments;
}

// Reads the whole file in binary mode. The result is nullopt only when the file cannot be opened.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

int Dump(const Arguments& arguments) {
    ProbeSource source{probe::SysRoot(arguments.sysroot)};
    // The processor load is measured over a moment, as the live sampler would.
    (void)source.Sample();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const SensorSample sample = source.Sample();
    const std::vector<DetectionRecord> records = source.Detect();
    std::map<std::int32_t, TSmartReply> smart;
    for (const DetectionRecord& record : records) {
        if (record.type != static_cast<std::int32_t>(RecordType::HarddiskTable)) continue;
        // Disk indexes 0 to 7 are asked once for each HarddiskTable record found. Only replies
        // carrying attributes are kept, and a later reply for the same index replaces an earlier
        // one.
        for (std::int32_t disk = 0; disk < 8; ++disk) {
            const TSmartReply reply = source.Smart(disk);
            if (reply.AttributeCount() > 0) smart[disk] = reply;
        }
    }
    const std::string script = WriteReplayScript(records, sample, smart, "detection of " + arguments.sysroot);
    std::ofstream file(*arguments.dump, std::ios::binary | std::ios::trunc);
    // Both a failed write and a failed flush are reported and give exit status 1, since the file
    // was opened with trunc.
    if (!(file << script) || !file.flush()) {
        std::cerr << "KestrixService.exe: cannot write " << *arguments.dump << "\n";
        return 1;
    }
    std::cout << "wrote " << records.size() << " records to " << *arguments.dump << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::InitProcess("KestrixService");
    const auto arguments = Parse(argc, argv);
    if (!arguments) {
        std::cerr << kUsage;
        return 2;
    }
    // Dumping returns before any host, mutex or pipe is created.
    if (arguments->dump) return Dump(*arguments);

    HostOptions options;
    options.timeScale = arguments->timeScale;
    if (arguments->maxClients) options.maxClients = *arguments->maxClients;
    std::unique_ptr<HardwareSource> source;
    // A replay script supplies the scenario and timings as well as the data source. An unreadable
    // file or a ReplayScriptError ends the program with status 2 before the host starts.
    if (arguments->replay) {
        const auto text = ReadFile(*arguments->replay);
        if (!text) {
            std::cerr << "KestrixService.exe: cannot read " << *arguments->replay << "\n";
            return 2;
        }
        try {
            ReplayScript script = ParseReplayScript(*text);
            options.scenario = script.scenario;
            options.timings = script.timings;
            source = std::make_unique<ReplaySource>(std::move(script));
        } catch (const ReplayScriptError& error) {
            std::cerr << "KestrixService.exe: " << *arguments->replay << ": " << error.what() << "\n";
            return 2;
        }
    } else {
        source = std::make_unique<ProbeSource>(probe::SysRoot(arguments->sysroot));
    }

    // Termination watching starts before the host exists, so a request arriving during Start still
    // ends Run.
    platform::WatchTerminationRequests();
    ServiceHost host(*source, options);
    switch (host.Start()) {
        case ServiceHost::StartResult::AlreadyRunning:
            std::cerr << "KestrixService.exe: the service is already running\n";
            // A second instance is not an error: it reports the running service and exits with 0,
            // while a failure to serve exits with 1.
            return 0;
        case ServiceHost::StartResult::Failed:
            std::cerr << "KestrixService.exe: cannot serve (runtime folder unusable or pipe taken)\n";
            return 1;
        case ServiceHost::StartResult::Started:
            break;
    }
    host.Run();
    return 0;
}
