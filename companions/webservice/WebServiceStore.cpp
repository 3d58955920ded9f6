#include "webservice/WebServiceStore.h"

#include <charconv>
#include <ctime>

#include "webservice/StoreBackend.h"

namespace tessel::webservice {
namespace {

// {ID} and {BLOB} are the backend's column types. The score reports keep every report; `latest`
// marks each machine's newest of each type, the one that is ranked. The partial indexes serve the
// ranking's questions without reading the history or the flagged reports.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS requests (
    id {ID},
    received_at TEXT NOT NULL,
    method TEXT NOT NULL,
    path TEXT NOT NULL,
    query TEXT NOT NULL,
    body {BLOB} NOT NULL
);
CREATE INDEX IF NOT EXISTS requests_by_path ON requests(path);
CREATE TABLE IF NOT EXISTS request_parameters (
    request_id BIGINT NOT NULL REFERENCES requests(id),
    position BIGINT NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (request_id, position)
);
CREATE TABLE IF NOT EXISTS hardware_reports (
    id {ID},
    received_at TEXT NOT NULL,
    devices BIGINT NOT NULL,
    report TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS scores (
    id {ID},
    received_at TEXT NOT NULL,
    macid TEXT NOT NULL,
    type BIGINT NOT NULL,
    total BIGINT NOT NULL,
    processor BIGINT NOT NULL,
    graphics BIGINT NOT NULL,
    memory BIGINT NOT NULL,
    disk BIGINT NOT NULL,
    ranked_score BIGINT NOT NULL,
    flags BIGINT NOT NULL,
    latest BIGINT NOT NULL,
    cpu TEXT NOT NULL,
    motherboard TEXT NOT NULL,
    videoadapter TEXT NOT NULL,
    memory_text TEXT NOT NULL,
    monitor TEXT NOT NULL,
    harddisk TEXT NOT NULL,
    cdrom TEXT NOT NULL,
    model TEXT NOT NULL,
    has_environment BIGINT NOT NULL,
    cpu_model TEXT NOT NULL,
    cores BIGINT NOT NULL,
    memory_mb BIGINT NOT NULL,
    memory_speed BIGINT NOT NULL,
    kernel TEXT NOT NULL,
    governor TEXT NOT NULL,
    power TEXT NOT NULL,
    power_saving BIGINT NOT NULL,
    thermal_limit BIGINT NOT NULL,
    spread_tenths BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS scores_trusted ON scores(type, ranked_score) WHERE latest = 1 AND flags = 0;
CREATE INDEX IF NOT EXISTS scores_trusted_by_model ON scores(type, cpu_model, ranked_score)
    WHERE latest = 1 AND flags = 0;
CREATE INDEX IF NOT EXISTS scores_flagged ON scores(type, id) WHERE latest = 1 AND flags <> 0;
CREATE INDEX IF NOT EXISTS scores_by_machine ON scores(macid, type, id);
CREATE TABLE IF NOT EXISTS score_counts (
    type BIGINT NOT NULL,
    bucket BIGINT NOT NULL,
    trusted BIGINT NOT NULL,
    PRIMARY KEY (type, bucket)
);
)sql";

// A rank query counts the trusted scores above and below a score. Counting them one by one would
// read every ranked report of the type per query; instead score_counts keeps how many trusted
// latest scores fall in each bucket of kScoreBucket points (kept up to date as reports come
// and are replaced), so a query adds up the buckets on either side and counts one by one only
// within the score's own bucket.
constexpr std::int64_t kScoreBucket = 1000;

// This order is the row layout ScoreOfRow reads by index; a column added or moved here must move
// there too.
constexpr const char* kScoreColumns =
    "id, received_at, macid, type, total, processor, graphics, memory, disk, ranked_score, flags, cpu, motherboard, "
    "videoadapter, memory_text, monitor, harddisk, cdrom, model, has_environment, cpu_model, cores, memory_mb, "
    "memory_speed, kernel, governor, power, power_saving, thermal_limit, spread_tenths";

// Replaces each {ID} and {BLOB} marker with the backend's type text; the search resumes after the
// inserted text, so that text is never searched again.
std::string Schema(const StoreBackend& backend) {
    std::string schema = kSchema;
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"{ID}", backend.IdColumnType()},
                                      std::pair<std::string, std::string>{"{BLOB}", backend.BlobColumnType()}}) {
        for (auto at = schema.find(name); at != std::string::npos; at = schema.find(name, at + value.size())) {
            schema.replace(at, name.size(), value);
        }
    }
    return schema;
}

// Reads a leading decimal integer with an optional minus sign, ignoring any trailing text ("12ab"
// gives 12); text that does not start with a number, or one out of range, leaves the value at 0.
std::int64_t Number(const std::string& text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The store's time stamp, UTC as "yyyy-MM-dd HH:mm:ss"; gmtime_r fills the local parts instead of
// a shared static buffer.
std::string NowUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    (void)std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// When has_environment (index 19) is 0 the environment stays empty, and the zero and empty values
// AddScore stored after it are ignored.
StoredScore ScoreOfRow(const SqlRow& row) {
    StoredScore stored;
    stored.id = Number(row[0]);
    stored.receivedAt = row[1];
    ScoreReport& report = stored.report;
    report.macid = row[2];
    report.type = static_cast<int>(Number(row[3]));
    report.total = Number(row[4]);
    report.processor = Number(row[5]);
    report.graphics = Number(row[6]);
    report.memory = Number(row[7]);
    report.disk = Number(row[8]);
    stored.rankedScore = Number(row[9]);
    stored.flags = static_cast<unsigned>(Number(row[10]));
    report.cpu = row[11];
    report.motherboard = row[12];
    report.videoAdapter = row[13];
    report.memoryText = row[14];
    report.monitor = row[15];
    report.hardDisk = row[16];
    report.cdrom = row[17];
    report.model = row[18];
    if (Number(row[19]) != 0) {
        ScoreEnvironment environment;
        environment.cpuModel = row[20];
        environment.cores = static_cast<int>(Number(row[21]));
        environment.memoryMb = Number(row[22]);
        environment.memorySpeed = static_cast<int>(Number(row[23]));
        environment.kernel = row[24];
        environment.governor = row[25];
        environment.power = row[26];
        environment.powerSaving = Number(row[27]) != 0;
        environment.thermalLimit = Number(row[28]) != 0;
        environment.spreadTenths = static_cast<int>(Number(row[29]));
        report.environment = std::move(environment);
    }
    return stored;
}

// `tail` is a constant of this file ("WHERE … ORDER BY …") whose parameters are `values`.
std::vector<StoredScore> SelectScores(StoreBackend& backend, const char* tail, const std::vector<SqlValue>& values) {
    // A failed query gives an empty list, the same as no matching rows.
    std::vector<StoredScore> scores;
    const auto rows = backend.Query(std::string("SELECT ") + kScoreColumns + " FROM scores " + tail, values);
    if (!rows) return scores;
    scores.reserve(rows->size());
    for (const auto& row : *rows) scores.push_back(ScoreOfRow(row));
    return scores;
}

}  // namespace

// The name must match exactly, case included; an absent parameter and an empty one both give an
// empty string.
std::string ReceivedRequest::Parameter(const std::string& name) const {
    for (const auto& [key, value] : parameters) {
        if (key == name) return value;
    }
    return {};
}

WebServiceStore::WebServiceStore(std::unique_ptr<StoreBackend> backend, std::filesystem::path dataFolder)
    : m_backend(std::move(backend)), m_dataFolder(std::move(dataFolder)) {}

WebServiceStore::~WebServiceStore() = default;

// Every schema statement is IF NOT EXISTS, so an existing file keeps its tables and data. The data
// folder is taken from the absolute path, so it does not change with a later change of working
// directory.
std::unique_ptr<WebServiceStore> WebServiceStore::Open(const std::filesystem::path& file) {
    auto backend = OpenSqliteBackend(file);
    if (!backend || !backend->Execute(Schema(*backend))) return nullptr;
    return std::unique_ptr<WebServiceStore>(
        new WebServiceStore(std::move(backend), std::filesystem::absolute(file).parent_path()));
}

std::unique_ptr<WebServiceStore> WebServiceStore::OpenLocation(const std::string& location) {
    // Only the two address prefixes choose PostgreSQL; any other text goes to Open as a file path.
    if (!location.starts_with("postgresql://") && !location.starts_with("postgres://")) return Open(location);
    auto backend = OpenPostgresBackend(location);
    // Two stand-ins starting on one new database may both create the tables; the schema is
    // created under a lock of the database's own.
    if (!backend || !backend->Execute("BEGIN; SELECT pg_advisory_xact_lock(7031); " + Schema(*backend) + " COMMIT;")) {
        return nullptr;
    }
    return std::unique_ptr<WebServiceStore>(new WebServiceStore(std::move(backend), {}));
}

// The request row and its parameter rows are written in one transaction. Any failed insert rolls
// all of them back and returns 0, so a kept request always has all its parameters. The id comes
// from the RETURNING clause.
std::int64_t WebServiceStore::Record(const ReceivedRequest& request) {
    std::lock_guard lock(m_mutex);
    if (!m_backend->Execute("BEGIN;")) return 0;
    const auto inserted = m_backend->Query(
        "INSERT INTO requests (received_at, method, path, query, body) VALUES ($1, $2, $3, $4, $5) RETURNING id;",
        {NowUtc(), request.method, request.path, request.query, SqlBlob{request.body}});
    bool ok = inserted && inserted->size() == 1;
    const std::int64_t id = ok ? Number(inserted->front().front()) : 0;
    // Each parameter's index is stored as position; RequestsFor sorts by it to give back the
    // original order, duplicates included.
    for (std::size_t i = 0; ok && i < request.parameters.size(); ++i) {
        ok = m_backend
                 ->Query("INSERT INTO request_parameters (request_id, position, name, value) VALUES ($1, $2, $3, $4);",
                         {id, static_cast<std::int64_t>(i), request.parameters[i].first, request.parameters[i].second})
                 .has_value();
    }
    if (!ok) {
        m_backend->Execute("ROLLBACK;");
        return 0;
    }
    return m_backend->Execute("COMMIT;") ? id : 0;
}

std::vector<ReceivedRequest> WebServiceStore::RequestsFor(const std::string& path) {
    std::lock_guard lock(m_mutex);
    std::vector<ReceivedRequest> requests;
    const auto rows = m_backend->Query(
        "SELECT id, received_at, method, path, query, body FROM requests WHERE path = $1 ORDER BY id;", {path});
    if (!rows) return requests;
    for (const auto& row : *rows) {
        ReceivedRequest request;
        request.id = Number(row[0]);
        request.receivedAt = row[1];
        request.method = row[2];
        request.path = row[3];
        request.query = row[4];
        request.body = row[5];
        // One more query per request fetches its parameters; if it fails, the request is still
        // returned with no parameters.
        const auto parameters = m_backend->Query(
            "SELECT name, value FROM request_parameters WHERE request_id = $1 ORDER BY position;", {request.id});
        if (parameters) {
            for (const auto& parameter : *parameters) request.parameters.emplace_back(parameter[0], parameter[1]);
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

bool WebServiceStore::AddHardwareReport(int devices, const std::string& report) {
    std::lock_guard lock(m_mutex);
    return m_backend
        ->Query("INSERT INTO hardware_reports (received_at, devices, report) VALUES ($1, $2, $3);",
                {NowUtc(), std::int64_t{devices}, report})
        .has_value();
}

std::vector<StoredHardwareReport> WebServiceStore::HardwareReports() {
    std::lock_guard lock(m_mutex);
    std::vector<StoredHardwareReport> reports;
    const auto rows =
        m_backend->Query("SELECT id, received_at, devices, report FROM hardware_reports ORDER BY id;", {});
    if (!rows) return reports;
    for (const auto& row : *rows) {
        reports.push_back(StoredHardwareReport{Number(row[0]), row[1], static_cast<int>(Number(row[2])), row[3]});
    }
    return reports;
}

// One transaction marks the machine's previous latest reports of this type as history, adjusts the
// trusted counts and inserts the new report as latest. Example: a trusted report ranked 3100
// replacing a trusted 2400 takes one from bucket 2 and adds one to bucket 3. A flagged new report
// only takes one from bucket 2.
std::int64_t WebServiceStore::AddScore(const ScoreReport& report, std::int64_t rankedScore, unsigned flags) {
    std::lock_guard lock(m_mutex);
    if (!m_backend->Execute("BEGIN;")) return 0;
    // Without an environment, zeros and empty texts are stored with has_environment 0, and
    // ScoreOfRow reads that back as no environment.
    const ScoreEnvironment environment = report.environment.value_or(ScoreEnvironment{});
    const auto replaced = m_backend->Query(
        "UPDATE scores SET latest = 0 WHERE macid = $1 AND type = $2 AND latest = 1 RETURNING ranked_score, flags;",
        {report.macid, std::int64_t{report.type}});
    bool counted = replaced.has_value();
    // Only replaced reports that were trusted (flags 0) were ever counted, so only those are taken
    // out of their bucket.
    for (std::size_t i = 0; counted && i < replaced->size(); ++i) {
        if (Number((*replaced)[i][1]) != 0) continue;
        counted = m_backend
                      ->Query("UPDATE score_counts SET trusted = trusted - 1 WHERE type = $1 AND bucket = $2;",
                              {std::int64_t{report.type}, Number((*replaced)[i][0]) / kScoreBucket})
                      .has_value();
    }
    // The upsert creates a bucket's row for its first trusted score. Flagged reports are never
    // counted, so score_counts stays equal to the trusted latest scores per bucket.
    if (counted && flags == 0) {
        counted = m_backend
                      ->Query(
                          "INSERT INTO score_counts (type, bucket, trusted) VALUES ($1, $2, 1) "
                          "ON CONFLICT (type, bucket) DO UPDATE SET trusted = score_counts.trusted + 1;",
                          {std::int64_t{report.type}, rankedScore / kScoreBucket})
                      .has_value();
    }
    // Any earlier failure skips the insert, and the check below then rolls everything back: the
    // old report stays latest and the counts stay unchanged.
    const auto inserted =
        counted
            ? m_backend->Query(
                  "INSERT INTO scores (received_at, macid, type, total, processor, graphics, memory, disk, "
                  "ranked_score, flags, latest, cpu, motherboard, videoadapter, memory_text, monitor, harddisk, cdrom, "
                  "model, has_environment, cpu_model, cores, memory_mb, memory_speed, kernel, governor, power, "
                  "power_saving, thermal_limit, spread_tenths) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, 1, "
                  "$11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22, $23, $24, $25, $26, $27, $28, $29) "
                  "RETURNING id;",
                  {NowUtc(),
                   report.macid,
                   std::int64_t{report.type},
                   report.total,
                   report.processor,
                   report.graphics,
                   report.memory,
                   report.disk,
                   rankedScore,
                   std::int64_t{flags},
                   report.cpu,
                   report.motherboard,
                   report.videoAdapter,
                   report.memoryText,
                   report.monitor,
                   report.hardDisk,
                   report.cdrom,
                   report.model,
                   std::int64_t{report.environment.has_value() ? 1 : 0},
                   environment.cpuModel,
                   std::int64_t{environment.cores},
                   environment.memoryMb,
                   std::int64_t{environment.memorySpeed},
                   environment.kernel,
                   environment.governor,
                   environment.power,
                   std::int64_t{environment.powerSaving ? 1 : 0},
                   std::int64_t{environment.thermalLimit ? 1 : 0},
                   std::int64_t{environment.spreadTenths}})
            : std::nullopt;
    if (!inserted || inserted->size() != 1 || !m_backend->Execute("COMMIT;")) {
        m_backend->Execute("ROLLBACK;");
        return 0;
    }
    return Number(inserted->front().front());
}

// A failed query gives nothing rather than an empty list, so a caller can tell an error from a
// model with no trusted scores.
std::optional<std::vector<std::int64_t>> WebServiceStore::TrustedScoresOfModel(int type, const std::string& cpuModel) {
    std::lock_guard lock(m_mutex);
    const auto rows = m_backend->Query(
        "SELECT ranked_score FROM scores WHERE type = $1 AND cpu_model = $2 AND latest = 1 AND flags = 0;",
        {std::int64_t{type}, cpuModel});
    if (!rows) return std::nullopt;
    std::vector<std::int64_t> scores;
    scores.reserve(rows->size());
    for (const auto& row : *rows) scores.push_back(Number(row[0]));
    return scores;
}

// Whole buckets above and below the score's bucket are summed from score_counts; only the score's
// own bucket is counted row by row. Example: score 2500 is in bucket 2 ($3), $4 is 3000 and $5 is
// 2000. Above is buckets 3 and up plus trusted scores from 2501 to 2999. Below is buckets under 2
// plus scores from 2000 to 2499. Scores of 2500 count as neither.
std::optional<ScoreCounts> WebServiceStore::CountTrustedAround(int type, std::int64_t score) {
    std::lock_guard lock(m_mutex);
    const std::int64_t bucket = score / kScoreBucket;
    const auto rows = m_backend->Query(
        "SELECT (SELECT COALESCE(SUM(trusted), 0) FROM score_counts WHERE type = $1 AND bucket > $3) + "
        "(SELECT COUNT(*) FROM scores WHERE type = $1 AND latest = 1 AND flags = 0 AND ranked_score > $2 "
        "AND ranked_score < $4), "
        "(SELECT COALESCE(SUM(trusted), 0) FROM score_counts WHERE type = $1 AND bucket < $3) + "
        "(SELECT COUNT(*) FROM scores WHERE type = $1 AND latest = 1 AND flags = 0 AND ranked_score < $2 "
        "AND ranked_score >= $5);",
        {std::int64_t{type}, score, bucket, (bucket + 1) * kScoreBucket, bucket * kScoreBucket});
    // The single row holds above, then below; a failed query or any other row count gives nothing.
    if (!rows || rows->size() != 1) return std::nullopt;
    return ScoreCounts{Number(rows->front()[0]), Number(rows->front()[1])};
}

// If more than one report is marked latest, the newest by id is taken.
std::optional<StoredScore> WebServiceStore::LatestScore(int type, const std::string& macid) {
    std::lock_guard lock(m_mutex);
    auto scores = SelectScores(*m_backend, "WHERE macid = $1 AND type = $2 AND latest = 1 ORDER BY id DESC LIMIT 1;",
                               {macid, std::int64_t{type}});
    if (scores.empty()) return std::nullopt;
    return std::move(scores.front());
}

// Equal ranked scores are ordered by id, so the earlier report comes first; the limit is a bound
// parameter like the others.
std::vector<StoredScore> WebServiceStore::TopScores(int type, int limit) {
    std::lock_guard lock(m_mutex);
    return SelectScores(*m_backend,
                        "WHERE type = $1 AND latest = 1 AND flags = 0 ORDER BY ranked_score DESC, id LIMIT $2;",
                        {std::int64_t{type}, std::int64_t{limit}});
}

std::vector<StoredScore> WebServiceStore::FlaggedScores(int type, int limit) {
    std::lock_guard lock(m_mutex);
    return SelectScores(*m_backend, "WHERE type = $1 AND latest = 1 AND flags <> 0 ORDER BY id DESC LIMIT $2;",
                        {std::int64_t{type}, std::int64_t{limit}});
}

// No latest filter here, so replaced reports are included, oldest first by id.
std::vector<StoredScore> WebServiceStore::ScoreHistory(const std::string& macid) {
    std::lock_guard lock(m_mutex);
    return SelectScores(*m_backend, "WHERE macid = $1 ORDER BY id;", {macid});
}

}  // namespace tessel::webservice
