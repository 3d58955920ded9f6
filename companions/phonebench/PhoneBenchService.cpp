/*
 * Serves the phone benchmark's line protocol. Answer turns each command into a reply; BENCH starts
 * Bench on one worker thread, whose current item and scores sit in m_scores under m_mutex so
 * PROGRESS and SCORE can read them while it runs. Bench measures a fixed sequence: the three
 * computer-benchmark groups through Run_nBench, then storage, the record store and the screen, and
 * ends by setting the item id to -1. m_busy tells the protocol a measurement runs; m_cancel, set
 * by StopBench, makes every measuring loop stop early and leaves unfinished scores at 0.
 * Information and ScreenScore reach outside programs through runCommand.
 */
#include "PhoneBenchService.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "../bench/BenchScale.h"
#include "phone/AdbOutput.h"

extern "C" void Run_nBench(int group, int* result, void* context, void (*progress)(int index, void* context),
                           int threadCount);
extern "C" void Terminate_nBench();

namespace tessel::phonebench {
namespace {

using SteadyClock = std::chrono::steady_clock;

// These ids index m_scores.values. k2d, k3d and kSd are never measured here, so they keep the 0
// that the reset in Answer gives them.
enum ItemId { kInt = 0, kFloat = 1, kMem = 2, k2d = 3, k3d = 4, kSd = 5, kRom = 6, kDb = 7, kScreen = 8 };

// Trailing line ends and spaces go first, then leading spaces and tabs: " 13\r\n" gives "13", and
// text of blanks alone gives an empty string through the npos case.
std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const auto start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// The first whitespace-separated word of the file; empty when the file cannot be opened or is
// empty, which Information reads as unknown.
std::string FileWord(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string word;
    stream >> word;
    return word;
}

// The value after "key:" on the first line of `file` that starts with `key`.
std::string ProcValue(const char* file, std::string_view key) {
    std::ifstream stream(file);
    for (std::string line; std::getline(stream, line);) {
        // A prefix match, so the key "model name" matches "model name\t: Cortex" and yields
        // "Cortex" after Trim.
        if (!line.starts_with(key)) continue;
        const auto colon = line.find(':');
        if (colon != std::string::npos) return Trim(line.substr(colon + 1));
    }
    return {};
}

double Seconds(SteadyClock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

// The pipe is close-on-exec, so the child keeps only the dup2 copy as its stdout, and stdin and
// stderr go to /dev/null. posix_spawnp searches PATH for argv[0]. A failed pipe or spawn gives an
// empty string.
std::string RunProgram(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    if (failed == 0) {
        char buffer[4096];
        // Reading ends at end of file, on an error, or once 64 KiB is collected. The chunk that
        // crosses the limit is kept, so the output can run up to 4095 bytes past 64 KiB.
        for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 && output.size() < 65536;) {
            output.append(buffer, static_cast<std::size_t>(count));
        }
        // Reaps the child; its exit status is not used.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(pipeEnds[0]);
    return output;
}

PhoneBenchService::PhoneBenchService(std::filesystem::path folder) : m_folder(std::move(folder)) {
    // Outside programs run through this member, which a test may swap for its own function.
    runCommand = RunProgram;
}

PhoneBenchService::~PhoneBenchService() {
    // The join inside StopBench is required: destroying a joinable std::thread calls
    // std::terminate.
    StopBench();
}

void PhoneBenchService::StopBench() {
    m_cancel.store(true);
    // A stop asked while nothing measures would end the next measurement at its start.
    if (m_busy.load()) Terminate_nBench();
    // m_cancel is cleared only after the join, so the worker sees it until it ends and the next
    // BENCH starts uncancelled.
    if (m_worker.joinable()) m_worker.join();
    m_cancel.store(false);
}

std::string PhoneBenchService::Answer(std::string_view command) {
    if (command == kPhoneVersionCommand) return std::to_string(kVersion);
    if (command == kPhoneStartedCommand) return "OK";
    if (command == kPhoneBenchingCommand) return m_busy.load() ? "BUSY" : "IDLE";
    if (command == kPhoneBenchCommand) {
        if (m_busy.load()) return "BUSY";
        // A finished worker clears m_busy but stays joinable, and assigning a new thread to a
        // joinable std::thread would terminate the program.
        if (m_worker.joinable()) m_worker.join();
        {
            std::lock_guard lock(m_mutex);
            // Clears the previous run's scores. The id starts at kInt so that PROGRESS shows the
            // first item at once.
            m_scores = PhoneScores{};
            m_scores.id = kInt;
        }
        // Set before the thread starts, so a BENCHING sent right after this answer already gets
        // BUSY and a second BENCH is refused.
        m_busy.store(true);
        m_worker = std::thread([this] { Bench(); });
        return "OK";
    }
    if (command == kPhoneProgressCommand || command == kPhoneScoreCommand) {
        std::lock_guard lock(m_mutex);
        return FormatPhoneScores(m_scores);
    }
    if (command == kPhoneInformationCommand) return Information();
    if (command == kPhoneCancelBenchCommand) {
        StopBench();
        return "OK";
    }
    if (command == kPhoneTerminateCommand) {
        StopBench();
        m_terminated.store(true);
        return "OK";
    }
    return "ERROR";
}

void PhoneBenchService::SetScore(int id, std::int64_t value) {
    std::lock_guard lock(m_mutex);
    // Out-of-range values are clamped: -5 is stored as 0, and anything above kMaxPhoneItemScore as
    // that maximum.
    m_scores.values[static_cast<std::size_t>(id)] = std::clamp<std::int64_t>(value, 0, kMaxPhoneItemScore);
}

void PhoneBenchService::Bench() {
    // hardware_concurrency may report 0, so at least one thread is passed.
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    auto step = [this](int id) {
        std::lock_guard lock(m_mutex);
        m_scores.id = id;
    };
    struct Group {
        int id;
        int group;
    };
    // Measured in this order. The second number is the group Run_nBench is given: integer 1,
    // floating point 3, memory 2.
    for (const Group item : {Group{kInt, 1}, Group{kFloat, 3}, Group{kMem, 2}}) {
        if (m_cancel.load()) break;
        step(item.id);
        int value = 0;
        Run_nBench(item.group, &value, nullptr, nullptr, threads);
        // A value from a group that a cancel ended is not kept, so that item stays 0.
        if (!m_cancel.load()) SetScore(item.id, value);
    }
    if (!m_cancel.load()) {
        step(kRom);
        SetScore(kRom, StorageScore());
    }
    if (!m_cancel.load()) {
        step(kDb);
        SetScore(kDb, RecordStoreScore());
    }
    if (!m_cancel.load()) {
        step(kScreen);
        SetScore(kScreen, ScreenScore());
    }
    {
        std::lock_guard lock(m_mutex);
        // -1 marks no item in progress. It is written before m_busy clears, so a client that sees
        // IDLE also sees the final state.
        m_scores.id = -1;
    }
    m_busy.store(false);
}

// Writes a file in 1 MiB blocks, forces it to storage, then reads it back after asking the system
// to drop it from its cache. The score is the mean of the two rates in MB/s, times 10.
std::int64_t PhoneBenchService::StorageScore() {
    const double scale = kestrix::bench::SecondsScale();
    // The size follows the time scale: 1 or more gives 64 MiB, 0.5 gives 32 MiB, and anything
    // below 0.0625 gives the minimum of 4 MiB.
    const std::size_t blocks = static_cast<std::size_t>(std::max(4.0, 64.0 * std::min(scale, 1.0)));
    const auto file = m_folder / "TesselPhoneBench.rom";
    std::vector<char> block(std::size_t{1} << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    double writeRate = 0.0;
    double readRate = 0.0;
    const auto writeStart = SteadyClock::now();
    bool ok = true;
    for (std::size_t i = 0; i < blocks && ok && !m_cancel.load(); ++i) {
        ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    }
    // The fsync falls inside the write timing, so the write rate counts reaching storage and not
    // only the cache.
    ok = ok && ::fsync(fd) == 0;
    const double writeSeconds = Seconds(SteadyClock::now() - writeStart);
    // 1.048576 turns MiB into MB: 64 blocks in 0.5 s give 134.2 MB/s.
    if (ok && writeSeconds > 0.0) writeRate = static_cast<double>(blocks) * 1.048576 / writeSeconds;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::lseek(fd, 0, SEEK_SET);
    const auto readStart = SteadyClock::now();
    for (std::size_t i = 0; i < blocks && ok && !m_cancel.load(); ++i) {
        ok = ::read(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    }
    const double readSeconds = Seconds(SteadyClock::now() - readStart);
    if (ok && readSeconds > 0.0) readRate = static_cast<double>(blocks) * 1.048576 / readSeconds;
    ::close(fd);
    // The file is removed on every path once it was opened, failures and cancels included.
    std::filesystem::remove(file);
    if (!ok || m_cancel.load()) return 0;
    // A write rate of 100 MB/s and a read rate of 300 MB/s average to 200 and score 2000.
    return static_cast<std::int64_t>(std::llround((writeRate + readRate) / 2.0 * 10.0));
}

// A small record store: records of 128 bytes appended in transactions of 16, each transaction
// forced to storage, for one second; then every record is read back and checked. The score is
// the transactions per second.
std::int64_t PhoneBenchService::RecordStoreScore() {
    const double seconds = 1.0 * kestrix::bench::SecondsScale();
    const auto file = m_folder / "TesselPhoneBench.db";
    // With O_APPEND each batch lands at the end; the read pass seeks back to 0 on its own.
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    constexpr std::size_t kRecord = 128;
    constexpr int kPerTransaction = 16;
    std::uint64_t records = 0;
    std::uint64_t transactions = 0;
    bool ok = true;
    const auto start = SteadyClock::now();
    while (ok && !m_cancel.load() && Seconds(SteadyClock::now() - start) < seconds) {
        char batch[kRecord * kPerTransaction];
        for (int i = 0; i < kPerTransaction; ++i) {
            const std::uint64_t key = records + static_cast<std::uint64_t>(i);
            // Each record is a 20-digit key, a colon and a 100-digit value: 121 characters plus a
            // terminator, which fit in a 128-byte slot.
            std::snprintf(batch + i * kRecord, kRecord, "%020llu:%0100llu", static_cast<unsigned long long>(key),
                          static_cast<unsigned long long>(key * 2654435761ULL));
        }
        // A failed write or sync ends the loop and makes the score 0.
        ok = ::write(fd, batch, sizeof batch) == static_cast<ssize_t>(sizeof batch) && ::fdatasync(fd) == 0;
        records += kPerTransaction;
        ++transactions;
    }
    const double elapsed = Seconds(SteadyClock::now() - start);
    ::lseek(fd, 0, SEEK_SET);
    char record[kRecord];
    for (std::uint64_t key = 0; ok && key < records; ++key) {
        char expected[kRecord];
        std::snprintf(expected, kRecord, "%020llu:%0100llu", static_cast<unsigned long long>(key),
                      static_cast<unsigned long long>(key * 2654435761ULL));
        // The string_view stops at the terminator, so only the 121 written characters are
        // compared.
        ok = ::read(fd, record, kRecord) == static_cast<ssize_t>(kRecord) && std::string_view(record) == expected;
    }
    ::close(fd);
    std::filesystem::remove(file);
    // An elapsed time of zero would divide by zero below.
    if (!ok || m_cancel.load() || !(elapsed > 0.0)) return 0;
    // 180 transactions in 1.002 s score 180.
    return static_cast<std::int64_t>(std::llround(static_cast<double>(transactions) / elapsed));
}

// The screen item: its pixels in ten-thousands plus its density, so a sharper and larger screen
// scores more; 0 when the window manager gives no size.
std::int64_t PhoneBenchService::ScreenScore() {
    const auto size = WmSize(runCommand({"wm", "size"}));
    if (!size) return 0;
    const int density = WmDensity(runCommand({"wm", "density"})).value_or(0);
    // The product is taken in 64 bits before dividing. At 1080x2400 and density 440 the score is
    // 259 + 440 = 699.
    return static_cast<std::int64_t>(size->first) * size->second / 10000 + density;
}

std::string PhoneBenchService::Information() {
    PhoneInformation information;
    const std::string brand = Trim(runCommand({"getprop", "ro.product.brand"}));
    const std::string model = Trim(runCommand({"getprop", "ro.product.model"}));
    // The brand comes before the model when getprop gives one; otherwise the model stands alone.
    information.model = brand.empty() ? model : brand + " " + model;
    utsname system{};
    ::uname(&system);
    // The Hardware line comes first, then "model name", and uname's machine name when
    // /proc/cpuinfo has neither.
    std::string cpu = ProcValue("/proc/cpuinfo", "Hardware");
    if (cpu.empty()) cpu = ProcValue("/proc/cpuinfo", "model name");
    information.cpu = std::to_string(std::max(1u, std::thread::hardware_concurrency())) + "核 " +
                      (cpu.empty() ? std::string(system.machine) : cpu);
    const std::string memory = ProcValue("/proc/meminfo", "MemTotal");
    if (!memory.empty()) {
        char text[32];
        // MemTotal is in kB: "8000000 kB" becomes 7.6 GB. strtod reads only the leading number.
        std::snprintf(text, sizeof text, "%.1f GB", std::strtod(memory.c_str(), nullptr) / 1024.0 / 1024.0);
        information.mem = text;
    }
    if (const auto size = WmSize(runCommand({"wm", "size"}))) {
        information.screen = std::to_string(size->first) + "x" + std::to_string(size->second);
        if (const auto density = WmDensity(runCommand({"wm", "density"})))
            information.screen += " " + std::to_string(*density) + "dpi";
    }
    const std::string capacity = FileWord("/sys/class/power_supply/battery/capacity");
    if (!capacity.empty()) information.battery = capacity + "%";
    const std::string release = Trim(runCommand({"getprop", "ro.build.version.release"}));
    // Falls back to uname's system name and release when getprop gives no release.
    information.os = release.empty() ? std::string(system.sysname) + " " + system.release : "Android " + release;
    return FormatPhoneInformation(information);
}

}  // namespace tessel::phonebench
