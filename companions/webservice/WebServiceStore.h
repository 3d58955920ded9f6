#pragma once
// The web-service stand-in's data. Every request a route records is kept with its method, path,
// raw query, body and decoded parameters (in their order), so tests and later features can see
// exactly what the program sent; features keep their own data (hardware reports, score reports)
// through the methods below. Safe to use from the server's handler threads.
//
// Where the data live is chosen by the location given to Open: a file path keeps them in an SQLite
// file (the embedded default; the file is readable and writable by its owner only), a
// "postgresql://…" address in a PostgreSQL database (for a deployment that outgrows one machine).
// Both backends run the same statements, all of them with bound parameters.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessel::webservice {

class StoreBackend;

struct ReceivedRequest {
    std::int64_t id = 0;
    /// "yyyy-MM-dd HH:mm:ss", UTC.
    std::string receivedAt;
    std::string method;
    std::string path;
    /// The query as it arrived, without the "?".
    std::string query;
    std::string body;
    /// The query's pairs, form-decoded, in their order.
    std::vector<std::pair<std::string, std::string>> parameters;

    /// The value of the first parameter named `name`; empty when there is none.
    std::string Parameter(const std::string& name) const;
};

struct StoredHardwareReport {
    std::int64_t id = 0;
    std::string receivedAt;
    int devices = 0;
    /// The report's JSON text.
    std::string report;
};

/// The measuring conditions a score report describes.
struct ScoreEnvironment {
    std::string cpuModel;
    int cores = 0;
    std::int64_t memoryMb = 0;
    int memorySpeed = 0;
    std::string kernel;
    std::string governor;
    /// "ac", "battery" or "unknown".
    std::string power;
    bool powerSaving = false;
    bool thermalLimit = false;
    /// The run's spread in tenths of a percent (2.5 % is 25).
    int spreadTenths = 0;
};

/// A score report as it is ranked.
struct ScoreReport {
    /// Decimal digits.
    std::string macid;
    /// 1 processor, 2 graphics, 3 and 5 total.
    int type = 0;
    std::int64_t total = 0;
    std::int64_t processor = 0;
    std::int64_t graphics = 0;
    std::int64_t memory = 0;
    std::int64_t disk = 0;
    /// The hardware lines.
    std::string cpu, motherboard, videoAdapter, memoryText, monitor, hardDisk, cdrom, model;
    /// Nothing when the report had none (an older program).
    std::optional<ScoreEnvironment> environment;
};

/// A kept score report with its verdict.
struct StoredScore {
    std::int64_t id = 0;
    std::string receivedAt;
    ScoreReport report;
    /// The score the report is ranked by for its type.
    std::int64_t rankedScore = 0;
    /// ScoreFlag bits (ScoreRules.h); 0 = trusted.
    unsigned flags = 0;
};

/// Kept latest scores of one type around a score, that score itself not counted.
struct ScoreCounts {
    std::int64_t above = 0;
    std::int64_t below = 0;
};

class WebServiceStore {
public:
    /// Opens (creating when needed) the SQLite file and its tables; nothing when that fails.
    static std::unique_ptr<WebServiceStore> Open(const std::filesystem::path& file);
    /// "postgresql://…" (or "postgres://…"): that database, its tables created when needed;
    /// anything else is an SQLite file. Nothing when it cannot be opened.
    static std::unique_ptr<WebServiceStore> OpenLocation(const std::string& location);
    ~WebServiceStore();
    WebServiceStore(const WebServiceStore&) = delete;
    WebServiceStore& operator=(const WebServiceStore&) = delete;

    /// The folder of the SQLite file; empty for a database server.
    const std::filesystem::path& DataFolder() const { return m_dataFolder; }

    /// Keeps a request (id and time are set by the store); returns its id, 0 on failure.
    std::int64_t Record(const ReceivedRequest& request);
    /// The requests recorded for `path`, oldest first.
    std::vector<ReceivedRequest> RequestsFor(const std::string& path);

    /// Keeps an uploaded hardware report; false on failure.
    bool AddHardwareReport(int devices, const std::string& report);
    /// The kept hardware reports, oldest first.
    std::vector<StoredHardwareReport> HardwareReports();

    /// Keeps a score report with its flags; it becomes its machine's latest of its type (the
    /// earlier ones stay as history). Returns its id, 0 on failure.
    std::int64_t AddScore(const ScoreReport& report, std::int64_t rankedScore, unsigned flags);
    /// The ranked scores of the trusted latest reports of `type` measured on `cpuModel`.
    std::optional<std::vector<std::int64_t>> TrustedScoresOfModel(int type, const std::string& cpuModel);
    /// How many trusted latest reports of `type` rank above and below `score` (ties neither).
    std::optional<ScoreCounts> CountTrustedAround(int type, std::int64_t score);
    /// The machine's latest report of `type`.
    std::optional<StoredScore> LatestScore(int type, const std::string& macid);
    /// The trusted latest reports of `type`, highest first (ties: earliest first).
    std::vector<StoredScore> TopScores(int type, int limit);
    /// The flagged latest reports of `type`, newest first.
    std::vector<StoredScore> FlaggedScores(int type, int limit);
    /// Every kept score report of the machine (history included), oldest first.
    std::vector<StoredScore> ScoreHistory(const std::string& macid);

private:
    WebServiceStore(std::unique_ptr<StoreBackend> backend, std::filesystem::path dataFolder);

    std::mutex m_mutex;
    std::unique_ptr<StoreBackend> m_backend;
    std::filesystem::path m_dataFolder;
};

}  // namespace tessel::webservice
