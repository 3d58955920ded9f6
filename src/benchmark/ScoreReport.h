#pragma once
// The score report: the machine id, the report's fields, its XML document, the conditions of the
// run, and the paths and queries of the score service. The reporter (TViewScore) sends it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/BenchmarkScores.h"

namespace tessel {

/// The score service's paths.
inline constexpr std::string_view kScoreReportPath = "/score_all4.php";
inline constexpr std::string_view kRankDataPath = "/service/Scnew_all4.php";
inline constexpr std::string_view kRankingPagePath = "/service/hotscore4.php";

/// The report type of the benchmark page (the total's rank type) and of the hardware page's
/// configuration picture.
inline constexpr int kBenchmarkReportType = kBenchmarkRankType;
inline constexpr int kConfigurationReportType = 5;

/// The machine id: of the adapters' addresses (twelve hexadecimal digits each, in the system's
/// order) the first that is not a virtual machine's ("005056…"), else the first; read as a
/// hexadecimal number and written in decimal. "0" without an address.
std::string MachineIdFromAddresses(const std::vector<std::string>& addresses);

/// The machine id of this machine's physical adapters under `sysRoot`.
std::string ReadMachineIdentifier(const std::filesystem::path& sysRoot = "/sys");

/// The conditions the scores were measured under, so that the service can tell a machine at its
/// usual speed from one held back.
struct ReportEnvironment {
    std::string cpuModel;
    int cores = 0;
    std::uint64_t memoryMiB = 0;
    /// MT/s of the memory modules; 0 unknown.
    std::int32_t memorySpeed = 0;
    std::string kernel;
    /// The frequency governor; empty without frequency scaling.
    std::string governor;
    /// "ac", "battery" or "unknown".
    std::string power = "unknown";
    /// The program's power saving was on when the run started (it is held during the run).
    bool powerSaving = false;
    /// The processor was throttled by heat during the run.
    bool thermalLimit = false;
    /// The spread of the run's repeated processor measurements in percent.
    double spreadPercent = 0.0;
};

/// The machine's conditions now: processor, memory, kernel, governor and power source; power
/// saving, thermal limit and spread are the run's and stay unset.
ReportEnvironment ReadReportEnvironment(const std::filesystem::path& procRoot = "/proc",
                                        const std::filesystem::path& sysRoot = "/sys");

/// (max − min) ÷ mean × 100 of the values; 0 for fewer than two values or a mean of 0 or less.
double SpreadPercent(const std::vector<double>& values);

/// A value with one decimal and "." whatever the locale: "2.5".
std::string FormatOneDecimal(double value);

/// The report's leaves (all text, UTF-8), named as its elements are.
struct ScoreReportFields {
    // basehw
    std::string macid, cpu, motherboard, videoadapter, memory, monitor, harddisk, cdrom, model;
    // scores
    std::string score, speedscore, displayscore, memoryscore, harddiskscore;
    std::string cputemp, gputemp, hddtemp, mbtemp, cpufan;
    std::string harddriveotherinfo, type, notebook, os, platform, cpufreq, dx9, freehd, memsize, mid;
    /// Written as the third child when present.
    std::optional<ReportEnvironment> environment;
};

/// What the program knows of the machine besides the scores: the hardware page's summary lines,
/// the hardware records' figures and the OS profile.
struct MachineReportFacts {
    std::string processor, board, graphics, memory, memorySupplement, monitor, mainDisk, opticalDrive, model;
    /// The machine type text ("harddriveotherinfo").
    std::string machineType;
    /// The OS profile's name and whether it is 64-bit.
    std::string osName;
    bool is64Bit = true;
    /// The computer summary's machine form: 1 and 2 are portables.
    std::int32_t machineForm = 0;
    std::int32_t cpuFrequency = 0;
    std::int32_t memorySize = 0;
    /// Any graphics card passes the DirectX 9 name check.
    bool directX9 = false;
    /// The largest free space of one fixed volume in bytes; nothing when it could not be read.
    std::optional<std::uint64_t> largestFreeBytes;
    /// The machine identifier of the statistics.
    std::string machineIdentifier;
    /// MT/s of the memory modules; 0 unknown.
    std::int32_t memorySpeed = 0;
};

/// Fills the hardware lines and machine leaves: "memory" gains "(" + supplement + ")" when there is
/// one, "notebook" is "1" for machine forms 1 and 2, "platform" "64" or "32", "freehd" the free
/// bytes in whole MiB ("0" when unknown), "dx9" "1" or "0".
void ApplyMachineFacts(const MachineReportFacts& facts, ScoreReportFields& fields);

/// The sums and counts of the run's sensor statistics: CPU, graphics, main disk, board or battery
/// temperature and CPU fan.
struct SensorSum {
    std::int64_t sum = 0;
    std::int32_t count = 0;
};
using SensorSums = std::array<SensorSum, 5>;

/// The averages (sum ÷ count, integer) into cputemp, gputemp, hddtemp, mbtemp and cpufan; a value
/// without a sum above 0 and a count above 0 keeps what the field held.
void ApplySensorAverages(const SensorSums& sums, ScoreReportFields& fields);

/// The five scores into the score leaves, in decimal.
void ApplyScores(const BenchmarkScores& scores, ScoreReportFields& fields);

/// The report document: declaration version 1.0, encoding utf-8; `userdata` holding `basehw`,
/// `scores` and `environment`. Text that is not valid UTF-8 or holds characters XML cannot carry
/// is cleaned (bad bytes become "?", control characters are dropped). Empty when libxml2 fails.
std::string BuildScoreReportXml(const ScoreReportFields& fields);

/// Whether scores may be reported: total, processor, memory and disk above 0 and graphics measured
/// (0 or more). A run whose graphics test failed is neither reported nor ranked.
bool ScoresReportable(const BenchmarkScores& scores);

/// "/service/Scnew_all4.php?id=…&version=…&type=…&score=…" with every value percent-encoded.
std::string RankDataQuery(std::string_view encipheredId, std::string_view version, int rankType,
                          std::string_view encipheredScore);
/// "/service/hotscore4.php?id=…&version=…&type=…" with every value percent-encoded.
std::string RankingPageQuery(std::string_view encipheredId, std::string_view version, int reportType);

/// The score a rank query for `rankType` is about: processor (1), graphics (2), total (3), else 0.
std::int32_t RankedScore(const BenchmarkScores& scores, int rankType);

}  // namespace tessel
