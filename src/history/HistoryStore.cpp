#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/Log.h"

namespace tessel {
namespace {

// The layout this code writes and reads; a file of a later one belongs to a newer program.
constexpr int kLayout = 1;
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 3'600'000;
// 9999-12-31 23:59:59.999 UTC: later times are garbage, and keeping times below this spares every
// sum and difference of times an overflow.
constexpr std::int64_t kLatestTimeMs = 253'402'300'799'999;
// While the file cannot be written, samples wait for the next round; beyond this many (an hour
// of all sensors at ten samples a second) the oldest go, so a dead disk never eats the memory.
constexpr std::size_t kMaxPendingSamples = 216'000;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS samples (
    sensor INTEGER NOT NULL,
    time_ms INTEGER NOT NULL,
    value INTEGER NOT NULL,
    PRIMARY KEY (sensor, time_ms)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS minutes (
    sensor INTEGER NOT NULL,
    minute_ms INTEGER NOT NULL,
    minimum INTEGER NOT NULL,
    total INTEGER NOT NULL,
    maximum INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (sensor, minute_ms)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS hours (
    sensor INTEGER NOT NULL,
    hour_ms INTEGER NOT NULL,
    minimum INTEGER NOT NULL,
    total INTEGER NOT NULL,
    maximum INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (sensor, hour_ms)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS meta (
    key TEXT PRIMARY KEY,
    value INTEGER NOT NULL
) WITHOUT ROWID;
)sql";

// The meta keys: the newest committed sample time, and the start of the first minute not closed
// yet (every minute before it has its rows).
constexpr const char* kNewestKey = "newest_ms";
constexpr const char* kClosedUntilKey = "closed_until_ms";

std::int64_t HourOf(std::int64_t timeMs) {
    return timeMs - timeMs % kHourMs;
}

std::int64_t MinuteOf(std::int64_t timeMs) {
    return timeMs - timeMs % kMinuteMs;  // times are never negative
}

std::int64_t Behind(std::int64_t timeMs, std::int64_t keepMs) {
    if (keepMs <= 0) return timeMs;
    return keepMs > timeMs ? std::numeric_limits<std::int64_t>::min() : timeMs - keepMs;
}

struct DatabaseCloser {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

std::string Failure(sqlite3* database, std::string_view what) {
    return std::string(what) + ": " + sqlite3_errmsg(database);
}

// The start of a statement, to say which one failed.
std::string_view Brief(std::string_view text) {
    const auto start = std::min(text.size(), text.find_first_not_of(" \n"));
    text.remove_prefix(start);
    return text.substr(0, std::min<std::size_t>(40, text.find_first_of(";\n")));
}

bool Execute(sqlite3* database, const char* text, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(database, text, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = std::string(Brief(text)) + ": " + (message != nullptr ? message : sqlite3_errmsg(database));
    sqlite3_free(message);
    return false;
}

void RollBack(sqlite3* database) {
    if (sqlite3_get_autocommit(database) == 0) sqlite3_exec(database, "ROLLBACK;", nullptr, nullptr, nullptr);
}

// A prepared statement of integer parameters and columns.
class Statement {
public:
    Statement(sqlite3* database, const char* text) : m_database(database), m_text(text) {
        if (sqlite3_prepare_v3(database, text, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) != SQLITE_OK) {
            m_statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_statement != nullptr; }
    /// Resets the statement and binds `values` from the first parameter on.
    template <typename... Values>
    bool Start(Values... values) {
        if (m_statement == nullptr) return false;
        sqlite3_reset(m_statement);
        int index = 0;
        return ((sqlite3_bind_int64(m_statement, ++index, static_cast<sqlite3_int64>(values)) == SQLITE_OK) && ...);
    }
    bool BindText(int index, const char* text) {
        return sqlite3_bind_text(m_statement, index, text, -1, SQLITE_STATIC) == SQLITE_OK;
    }
    void Reset() {
        if (m_statement != nullptr) sqlite3_reset(m_statement);
    }
    /// SQLITE_ROW, SQLITE_DONE or the error.
    int Step() { return m_statement == nullptr ? SQLITE_MISUSE : sqlite3_step(m_statement); }
    /// Runs a statement that returns no rows.
    bool Run() {
        const bool done = Step() == SQLITE_DONE;
        Reset();
        return done;
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return text != nullptr ? text : "";
    }
    std::string Failure() const { return tessel::Failure(m_database, Brief(m_text)); }

private:
    sqlite3* m_database;
    const char* m_text;
    sqlite3_stmt* m_statement = nullptr;
};

std::optional<std::int64_t> ReadMeta(sqlite3* database, const char* key, std::string& error) {
    Statement select(database, "SELECT value FROM meta WHERE key = ?1;");
    if (!select.Ok() || !select.BindText(1, key)) {
        error = select.Failure();
        return std::nullopt;
    }
    const int result = select.Step();
    if (result == SQLITE_ROW) return select.Int(0);
    if (result != SQLITE_DONE) error = select.Failure();
    return std::nullopt;
}

// What the committed rows say: the newest sample and the first minute not closed yet.
struct Progress {
    std::optional<std::int64_t> newestMs;
    std::optional<std::int64_t> closedUntilMs;
    // The floors the last pruning went to (samples, minute rows): pruning again to the same ones
    // would find nothing, so most rounds skip it.
    std::optional<std::pair<std::int64_t, std::int64_t>> prunedTo;
};

// One row as the readers see it: a sample is a row of one.
struct Row {
    std::int64_t timeMs;
    std::int64_t minimum;
    std::int64_t total;
    std::int64_t maximum;
    std::int64_t count;
};

// The figures of a bucket while its rows come in.
struct Accumulator {
    std::int64_t minimum = std::numeric_limits<std::int64_t>::max();
    std::int64_t total = 0;
    std::int64_t maximum = std::numeric_limits<std::int64_t>::min();
    std::int64_t count = 0;

    void Add(const Row& row) {
        minimum = std::min(minimum, row.minimum);
        total += row.total;
        maximum = std::max(maximum, row.maximum);
        count += row.count;
    }
    double Average() const { return static_cast<double>(total) / static_cast<double>(count); }
};

}  // namespace

struct HistoryStore::Impl {
    // The writer thread's statements, prepared once on its connection.
    struct WriterStatements {
        explicit WriterStatements(sqlite3* database)
            : insertSample(database, "INSERT OR REPLACE INTO samples (sensor, time_ms, value) VALUES (?1, ?2, ?3);"),
              closeMinutes(database,
                           "INSERT OR REPLACE INTO minutes (sensor, minute_ms, minimum, total, maximum, count) "
                           "SELECT sensor, time_ms - time_ms % 60000 AS minute, min(value), sum(value), max(value), "
                           "count(*) FROM samples WHERE sensor = ?1 AND time_ms >= ?2 AND time_ms < ?3 "
                           "GROUP BY minute;"),
              rollHours(database,
                        "INSERT OR REPLACE INTO hours (sensor, hour_ms, minimum, total, maximum, count) "
                        "SELECT sensor, minute_ms - minute_ms % 3600000 AS hour, min(minimum), sum(total), "
                        "max(maximum), sum(count) FROM minutes WHERE sensor = ?1 AND minute_ms >= ?2 "
                        "AND minute_ms < ?3 GROUP BY hour;"),
              nextSampleSensor(database, "SELECT sensor FROM samples WHERE sensor > ?1 ORDER BY sensor LIMIT 1;"),
              nextMinuteSensor(database, "SELECT sensor FROM minutes WHERE sensor > ?1 ORDER BY sensor LIMIT 1;"),
              nextHourSensor(database, "SELECT sensor FROM hours WHERE sensor > ?1 ORDER BY sensor LIMIT 1;"),
              pruneSamples(database, "DELETE FROM samples WHERE sensor = ?1 AND time_ms < ?2;"),
              pruneMinutes(database, "DELETE FROM minutes WHERE sensor = ?1 AND minute_ms < ?2;"),
              pruneHours(database, "DELETE FROM hours WHERE sensor = ?1 AND hour_ms < ?2;"),
              setMeta(database, "INSERT OR REPLACE INTO meta (key, value) VALUES (?2, ?1);") {}

        bool Ok() const {
            for (const Statement* statement :
                 {&insertSample, &closeMinutes, &rollHours, &nextSampleSensor, &nextMinuteSensor, &pruneSamples,
                  &pruneMinutes, &pruneHours, &setMeta}) {
                if (!statement->Ok()) return false;
            }
            return true;
        }

        Statement insertSample;
        Statement closeMinutes;
        Statement rollHours;
        Statement nextSampleSensor;
        Statement nextMinuteSensor;
        Statement nextHourSensor;
        Statement pruneSamples;
        Statement pruneMinutes;
        Statement pruneHours;
        Statement setMeta;
    };

    explicit Impl(const Options& storeOptions) : options(storeOptions) {}

    bool OpenFile(std::string& error);
    void WriterLoop();
    bool Round(std::vector<HistorySample>& batch, std::string& error);
    bool Commit(std::span<const HistorySample> batch, std::string& error);
    bool WriteBatch(std::span<const HistorySample> batch, Progress& next, std::string& error);
    bool ForEachSensor(Statement& next, const std::function<bool(std::int64_t)>& action, std::string& error);
    std::int64_t SampleFloor(const Progress& progress) const;
    // The rows of [fromMs, toMs) in time order; with `whole`, one row summing them all (a count of
    // 0 when there are none). With `hours`, beyond the samples' hour the hour rows are read.
    bool ReadRows(HistorySensor sensor, std::int64_t fromMs, std::int64_t toMs, bool whole, bool hours,
                  const std::function<void(const Row&)>& row) const;
    void ReadFailed(const std::string& error) const;

    const Options options;

    // The writer's connection: used by Open, then by the writer thread alone. Its statements are
    // declared after it, so they are finalized before it closes.
    Database writer;
    std::unique_ptr<WriterStatements> statements;
    Progress committed;                   // writer thread
    std::vector<HistorySample> pending;   // writer thread: taken from the queue, not committed yet
    std::size_t droppedWhileFailing = 0;  // writer thread

    // The readers' connection.
    mutable std::mutex readMutex;
    Database reader;

    // Between Append, Flush and the writer.
    mutable std::mutex queueMutex;
    std::condition_variable wakeWriter;
    std::condition_variable roundDone;
    std::vector<HistorySample> queue;
    std::uint64_t appended = 0;        // samples ever queued
    std::uint64_t attempted = 0;       // of those, the ones the last round tried to commit
    std::uint64_t committedCount = 0;  // of those, the ones committed (or dropped as too many)
    std::uint64_t rounds = 0;
    bool flushWanted = false;
    bool stopping = false;
    bool writerGone = false;
    mutable std::string lastError;

    std::thread writerThread;
};

bool HistoryStore::Impl::OpenFile(std::string& error) {
    const std::string name = options.file.string();
    if (options.file.has_parent_path()) {
        std::error_code failed;
        std::filesystem::create_directories(options.file.parent_path(), failed);
        if (failed) {
            error = "cannot make the folder of " + name + ": " + failed.message();
            return false;
        }
    }
    sqlite3* opened = nullptr;
    const int openResult = sqlite3_open_v2(name.c_str(), &opened,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    writer.reset(opened);
    if (openResult != SQLITE_OK) {
        error = Failure(opened, "cannot open " + name);
        return false;
    }
    // A writer that finds the file locked tries again next round rather than wait long.
    sqlite3_busy_timeout(writer.get(), 1000);

    // The file is only read until it has proved to be ours: whatever else it is stays untouched.
    std::int64_t layout = 0;
    std::int64_t tables = 0;
    {
        Statement version(writer.get(), "PRAGMA user_version;");
        if (version.Step() != SQLITE_ROW) {
            error = Failure(writer.get(), name + " is not a history file");
            return false;
        }
        layout = version.Int(0);
        Statement count(writer.get(), "SELECT count(*) FROM sqlite_schema;");
        if (count.Step() != SQLITE_ROW) {
            error = Failure(writer.get(), name + " is not a history file");
            return false;
        }
        tables = count.Int(0);
    }
    if (layout > kLayout) {
        error = name + " has history layout " + std::to_string(layout) + ", newer than this program's " +
                std::to_string(kLayout);
        return false;
    }
    if (layout == 0 && tables > 0) {
        error = name + " is a database of another kind, not a history file";
        return false;
    }

    // Write-ahead logging lets the readers read while the writer writes. Commits are not flushed
    // to the disk one by one: a power cut may lose the last batches, never the file. The log is
    // cut back after a checkpoint, so a large first batch does not leave a large file behind.
    {
        Statement journal(writer.get(), "PRAGMA journal_mode=WAL;");
        if (journal.Step() != SQLITE_ROW) {
            error = Failure(writer.get(), "cannot log ahead in " + name);
            return false;
        }
        if (const std::string mode = journal.Text(0); mode != "wal") {
            TESSEL_WARN("history", name << " keeps journal mode " << mode << ": readers may wait for the writer");
        }
    }
    if (!Execute(writer.get(), "PRAGMA synchronous=NORMAL;", error) ||
        !Execute(writer.get(), "PRAGMA journal_size_limit=4194304;", error) ||
        !Execute(writer.get(), "BEGIN IMMEDIATE;", error)) {
        return false;
    }
    const std::string setLayout = "PRAGMA user_version=" + std::to_string(kLayout) + ";";
    if (!Execute(writer.get(), kSchema, error) || !Execute(writer.get(), setLayout.c_str(), error) ||
        !Execute(writer.get(), "COMMIT;", error)) {
        RollBack(writer.get());
        return false;
    }
    // A file whose minute rows have no hour rows yet gets them once.
    if (!Execute(writer.get(),
                 "INSERT INTO hours (sensor, hour_ms, minimum, total, maximum, count) "
                 "SELECT sensor, minute_ms - minute_ms % 3600000 AS hour, min(minimum), sum(total), max(maximum), "
                 "sum(count) FROM minutes WHERE NOT EXISTS (SELECT 1 FROM hours) GROUP BY sensor, hour;",
                 error)) {
        return false;
    }
    committed.newestMs = ReadMeta(writer.get(), kNewestKey, error);
    committed.closedUntilMs = ReadMeta(writer.get(), kClosedUntilKey, error);
    if (!error.empty()) return false;
    statements = std::make_unique<WriterStatements>(writer.get());
    if (!statements->Ok()) {
        error = Failure(writer.get(), "cannot prepare the writer's statements");
        return false;
    }

    opened = nullptr;
    const int readerResult =
        sqlite3_open_v2(name.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    reader.reset(opened);
    if (readerResult != SQLITE_OK) {
        error = Failure(opened, "cannot open " + name + " for reading");
        return false;
    }
    sqlite3_busy_timeout(reader.get(), 5000);
    return Execute(reader.get(), "PRAGMA query_only=1;", error);
}

// The oldest sample kept: the start of the minute the samples' keep behind the newest reaches
// into. Whole minutes go, and never the newest sample's minute, which is the only one not closed:
// a minute row always stands for all its samples.
std::int64_t HistoryStore::Impl::SampleFloor(const Progress& progress) const {
    if (!progress.newestMs) return std::numeric_limits<std::int64_t>::min();
    const std::int64_t floor = Behind(*progress.newestMs, options.sampleKeepMs);
    return floor < 0 ? std::numeric_limits<std::int64_t>::min() : MinuteOf(floor);
}

// Calls `action` for every sensor with rows in the table `next` looks in; each step is one index
// seek, so a table of a month's rows is not walked.
bool HistoryStore::Impl::ForEachSensor(Statement& next, const std::function<bool(std::int64_t)>& action,
                                       std::string& error) {
    std::int64_t sensor = -1;
    while (true) {
        if (!next.Start(sensor)) break;
        const int result = next.Step();
        if (result == SQLITE_DONE) return true;
        if (result != SQLITE_ROW) break;
        sensor = next.Int(0);
        next.Reset();  // done reading before the action writes to the table
        if (!action(sensor)) return false;
    }
    error = next.Failure();
    return false;
}

bool HistoryStore::Impl::WriteBatch(std::span<const HistorySample> batch, Progress& next, std::string& error) {
    WriterStatements& s = *statements;
    // A sample older than the oldest minute of samples kept would make a row for a minute whose
    // other samples are gone: it came too late to count.
    const std::int64_t floor = SampleFloor(committed);
    std::set<std::pair<std::int64_t, std::int64_t>> lateMinutes;  // sensor, minute
    std::size_t tooLate = 0;
    for (const HistorySample& sample : batch) {
        if (sample.timeMs < floor) {
            ++tooLate;
            continue;
        }
        if (!s.insertSample.Start(static_cast<int>(sample.sensor), sample.timeMs, sample.value) ||
            !s.insertSample.Run()) {
            error = s.insertSample.Failure();
            return false;
        }
        next.newestMs = std::max(next.newestMs.value_or(sample.timeMs), sample.timeMs);
        if (committed.closedUntilMs && sample.timeMs < *committed.closedUntilMs) {
            lateMinutes.emplace(static_cast<int>(sample.sensor), MinuteOf(sample.timeMs));
        }
    }
    if (tooLate > 0) TESSEL_TRACE("history", "dropped " << tooLate << " samples older than the samples kept");
    if (!next.newestMs) return true;

    // The hour rows (the long charts read them) are summed anew from the minute rows of the hours
    // whose minutes changed.
    const auto rollHours = [&](std::int64_t sensor, std::int64_t from, std::int64_t to) {
        if (s.rollHours.Start(sensor, from, to) && s.rollHours.Run()) return true;
        error = s.rollHours.Failure();
        return false;
    };
    // A late sample's minute is made anew from its samples, which are all still there.
    for (const auto& [sensor, minute] : lateMinutes) {
        if (!s.closeMinutes.Start(sensor, minute, minute + kMinuteMs) || !s.closeMinutes.Run()) {
            error = s.closeMinutes.Failure();
            return false;
        }
        if (!rollHours(sensor, HourOf(minute), HourOf(minute) + kHourMs)) return false;
    }
    // Every minute before the newest sample's is complete: it closes. The mark makes sure a
    // restart goes on where this left off.
    const std::int64_t openMinute = MinuteOf(*next.newestMs);
    if (!committed.closedUntilMs || openMinute > *committed.closedUntilMs) {
        const std::int64_t from = committed.closedUntilMs.value_or(std::numeric_limits<std::int64_t>::min());
        const bool closed = ForEachSensor(
            s.nextSampleSensor,
            [&](std::int64_t sensor) {
                if (!s.closeMinutes.Start(sensor, from, openMinute) || !s.closeMinutes.Run()) {
                    error = s.closeMinutes.Failure();
                    return false;
                }
                const std::int64_t firstHour = from < 0 ? from : HourOf(from);
                return rollHours(sensor, firstHour, HourOf(openMinute - 1) + kHourMs);
            },
            error);
        if (!closed) return false;
        next.closedUntilMs = openMinute;
    }

    const std::int64_t sampleFloor = SampleFloor(next);
    const std::int64_t minuteFloor = Behind(*next.newestMs, options.minuteKeepMs);
    // Minute rows go by their start: a floor inside a minute removes what the minute's end would.
    const std::int64_t minuteRowFloor = minuteFloor <= 0 ? minuteFloor : MinuteOf(minuteFloor + kMinuteMs - 1);
    const bool pruneDue = next.prunedTo != std::pair{sampleFloor, minuteRowFloor} || !lateMinutes.empty();
    const auto prune = [&](Statement& sensors, Statement& remove, std::int64_t before) {
        return ForEachSensor(
            sensors,
            [&](std::int64_t sensor) {
                if (remove.Start(sensor, before) && remove.Run()) return true;
                error = remove.Failure();
                return false;
            },
            error);
    };
    if (pruneDue && (!prune(s.nextSampleSensor, s.pruneSamples, sampleFloor) ||
                     !prune(s.nextMinuteSensor, s.pruneMinutes, minuteFloor))) {
        return false;
    }
    // The hour the minutes' keep reaches into is summed anew from the minutes left of it.
    if (pruneDue && minuteFloor > 0) {
        const std::int64_t floorHour = HourOf(minuteFloor);
        if (!prune(s.nextHourSensor, s.pruneHours, floorHour)) return false;
        const bool rolled = ForEachSensor(
            s.nextMinuteSensor, [&](std::int64_t sensor) { return rollHours(sensor, floorHour, floorHour + kHourMs); },
            error);
        if (!rolled) return false;
    }

    next.prunedTo = std::pair{sampleFloor, minuteRowFloor};
    for (const auto& [key, value] :
         {std::pair{kNewestKey, *next.newestMs}, std::pair{kClosedUntilKey, *next.closedUntilMs}}) {
        if (!s.setMeta.Start(value) || !s.setMeta.BindText(2, key) || !s.setMeta.Run()) {
            error = s.setMeta.Failure();
            return false;
        }
    }
    return true;
}

// One transaction for the whole batch: either all of it is in the file or none of it.
bool HistoryStore::Impl::Commit(std::span<const HistorySample> batch, std::string& error) {
    sqlite3* database = writer.get();
    Progress next = committed;
    bool ok = Execute(database, "BEGIN IMMEDIATE;", error);
    ok = ok && WriteBatch(batch, next, error);
    ok = ok && Execute(database, "COMMIT;", error);
    if (!ok) {
        RollBack(database);
        return false;
    }
    committed = next;
    return true;
}

// A failed batch stays for the next round, together with what came since.
bool HistoryStore::Impl::Round(std::vector<HistorySample>& batch, std::string& error) {
    pending.insert(pending.end(), batch.begin(), batch.end());
    if (pending.size() > kMaxPendingSamples) {
        const std::size_t excess = pending.size() - kMaxPendingSamples;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(excess));
        droppedWhileFailing += excess;
    }
    if (!Commit(pending, error)) return false;
    pending.clear();
    return true;
}

void HistoryStore::Impl::WriterLoop() {
    std::unique_lock lock(queueMutex);
    bool failing = false;
    while (true) {
        // Samples gather for a round; a Flush or the end commits them at once.
        wakeWriter.wait(lock, [&] { return stopping || flushWanted || !queue.empty() || !pending.empty(); });
        wakeWriter.wait_for(lock, options.commitEvery, [&] { return stopping || flushWanted; });
        const std::uint64_t taken = appended;
        std::vector<HistorySample> batch;
        batch.swap(queue);
        flushWanted = false;
        const bool last = stopping;
        lock.unlock();

        std::string error;
        bool ok = false;
        try {
            ok = Round(batch, error);
        } catch (const std::exception& exception) {
            error = exception.what();
            RollBack(writer.get());
        }
        if (ok && failing) {
            std::string note = "commits work again";
            if (droppedWhileFailing > 0) note += "; " + std::to_string(droppedWhileFailing) + " samples were dropped";
            TESSEL_WARN("history", note);
            droppedWhileFailing = 0;
        } else if (!ok && !failing) {
            // One line when the trouble starts, not one per round.
            TESSEL_WARN("history", "commit failed, retried every round: " << error);
        }
        failing = !ok;

        lock.lock();
        ++rounds;
        attempted = taken;
        if (ok) {
            committedCount = taken;
            lastError.clear();
        } else {
            lastError = error;
        }
        roundDone.notify_all();
        if (last) break;
    }
    if (!pending.empty()) {
        TESSEL_WARN("history", pending.size() << " samples could not be committed before the end: " << lastError);
    }
    writerGone = true;
    roundDone.notify_all();
}

bool HistoryStore::Impl::ReadRows(HistorySensor sensor, std::int64_t fromMs, std::int64_t toMs, bool whole, bool hours,
                                  const std::function<void(const Row&)>& row) const {
    std::lock_guard lock(readMutex);
    sqlite3* database = reader.get();
    std::string error;
    // One snapshot: the newest time that picks the table and the rows read from it.
    if (!Execute(database, "BEGIN;", error)) {
        ReadFailed(error);
        return false;
    }
    const auto newest = ReadMeta(database, kNewestKey, error);
    if (newest && fromMs < toMs) {
        const bool fromSamples = fromMs >= Behind(*newest, options.sampleKeepMs);
        // Stepping through the rows in key order is cheaper than letting SQLite group them by an
        // expression (that sorts); a whole range is summed by SQLite in one pass.
        const char* query =
            !fromSamples && hours ? "SELECT hour_ms, minimum, total, maximum, count FROM hours "
                                    "WHERE sensor = ?1 AND hour_ms >= ?2 AND hour_ms < ?3 ORDER BY hour_ms;"
            : !whole              ? (fromSamples ? "SELECT time_ms, value, value, value, 1 FROM samples "
                                                   "WHERE sensor = ?1 AND time_ms >= ?2 AND time_ms < ?3 ORDER BY time_ms;"
                                                 : "SELECT minute_ms, minimum, total, maximum, count FROM minutes "
                                                   "WHERE sensor = ?1 AND minute_ms >= ?2 AND minute_ms < ?3 ORDER BY minute_ms;")
                     : (fromSamples ? "SELECT 0, min(value), sum(value), max(value), count(*) FROM samples "
                                      "WHERE sensor = ?1 AND time_ms >= ?2 AND time_ms < ?3;"
                                    : "SELECT 0, min(minimum), sum(total), max(maximum), sum(count) FROM minutes "
                                      "WHERE sensor = ?1 AND minute_ms >= ?2 AND minute_ms < ?3;");
        Statement select(database, query);
        const bool started = select.Start(static_cast<int>(sensor), fromMs, toMs);
        int result = started ? select.Step() : SQLITE_MISUSE;
        for (; result == SQLITE_ROW; result = select.Step()) {
            row({select.Int(0), select.Int(1), select.Int(2), select.Int(3), select.Int(4)});
        }
        if (result != SQLITE_DONE) error = select.Failure();
    }
    sqlite3_exec(database, "COMMIT;", nullptr, nullptr, nullptr);
    if (!error.empty()) {
        ReadFailed(error);
        return false;
    }
    return true;
}

void HistoryStore::Impl::ReadFailed(const std::string& error) const {
    TESSEL_TRACE("history", "read failed: " << error);
    std::lock_guard lock(queueMutex);
    lastError = error;
}

std::unique_ptr<HistoryStore> HistoryStore::Open(const Options& options, std::string& error) {
    error.clear();
    auto impl = std::make_unique<Impl>(options);
    if (!impl->OpenFile(error)) return nullptr;
    Impl* started = impl.get();
    impl->writerThread = std::thread([started] { started->WriterLoop(); });
    return std::unique_ptr<HistoryStore>(new HistoryStore(std::move(impl)));
}

HistoryStore::HistoryStore(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

HistoryStore::~HistoryStore() {
    {
        std::lock_guard lock(m_impl->queueMutex);
        m_impl->stopping = true;
    }
    m_impl->wakeWriter.notify_all();
    m_impl->writerThread.join();
}

void HistoryStore::Append(std::span<const HistorySample> samples) {
    std::lock_guard lock(m_impl->queueMutex);
    const bool wasEmpty = m_impl->queue.empty();
    for (const HistorySample& sample : samples) {
        const bool known = std::find(std::begin(kHistorySensors), std::end(kHistorySensors), sample.sensor) !=
                           std::end(kHistorySensors);
        if (!known || sample.timeMs < 0 || sample.timeMs > kLatestTimeMs) continue;
        m_impl->queue.push_back(sample);
        ++m_impl->appended;
    }
    // The first sample of a round starts the writer's wait for its batch.
    if (wasEmpty && !m_impl->queue.empty()) m_impl->wakeWriter.notify_all();
}

void HistoryStore::Flush() {
    Impl& impl = *m_impl;
    std::unique_lock lock(impl.queueMutex);
    const std::uint64_t target = impl.appended;
    if (impl.committedCount >= target) return;
    // Done when committed, or when a round that began after this call tried and failed.
    const std::uint64_t round = impl.rounds;
    impl.flushWanted = true;
    impl.wakeWriter.notify_all();
    impl.roundDone.wait(lock, [&] {
        return impl.committedCount >= target || (impl.rounds > round && impl.attempted >= target) || impl.writerGone;
    });
}

HistoryStore::RangeAndStats HistoryStore::Read(HistorySensor sensor, std::int64_t fromMs, std::int64_t toMs,
                                               std::int64_t bucketMs) const {
    RangeAndStats result;
    std::int64_t bucketStart = 0;
    Accumulator bucket;
    Accumulator all;
    const auto close = [&] {
        if (bucket.count > 0) {
            result.points.push_back({bucketStart, static_cast<double>(bucket.minimum), bucket.Average(),
                                     static_cast<double>(bucket.maximum)});
        }
        bucket = {};
    };
    // Buckets of whole hours are summed from the hour rows: a month is 720 rows, not 43,200.
    const bool hours = bucketMs > 0 && bucketMs % kHourMs == 0;
    m_impl->ReadRows(sensor, fromMs, toMs, false, hours, [&](const Row& row) {
        const std::int64_t start = bucketMs > 0 ? row.timeMs - row.timeMs % bucketMs : row.timeMs;
        if (bucket.count > 0 && start != bucketStart) close();
        bucketStart = start;
        bucket.Add(row);
        all.Add(row);
    });
    close();
    if (all.count > 0) {
        result.stats =
            HistoryStats{static_cast<double>(all.minimum), all.Average(), static_cast<double>(all.maximum), all.count};
    }
    return result;
}

std::vector<HistoryPoint> HistoryStore::Range(HistorySensor sensor, std::int64_t fromMs, std::int64_t toMs,
                                              std::int64_t bucketMs) const {
    return Read(sensor, fromMs, toMs, bucketMs).points;
}

std::optional<HistoryStats> HistoryStore::Stats(HistorySensor sensor, std::int64_t fromMs, std::int64_t toMs) const {
    Accumulator all;
    // An empty range sums to one row of nothing.
    m_impl->ReadRows(sensor, fromMs, toMs, true, false, [&](const Row& row) {
        if (row.count > 0) all.Add(row);
    });
    if (all.count == 0) return std::nullopt;
    return HistoryStats{static_cast<double>(all.minimum), all.Average(), static_cast<double>(all.maximum), all.count};
}

std::optional<std::int64_t> HistoryStore::NewestTime() const {
    std::lock_guard lock(m_impl->readMutex);
    std::string error;
    const auto newest = ReadMeta(m_impl->reader.get(), kNewestKey, error);
    if (!error.empty()) m_impl->ReadFailed(error);
    return newest;
}

std::uint64_t HistoryStore::FileBytes() const {
    std::uint64_t bytes = 0;
    std::filesystem::path log = m_impl->options.file;
    log += "-wal";
    for (const auto& path : {m_impl->options.file, log}) {
        std::error_code missing;
        const auto size = std::filesystem::file_size(path, missing);
        if (!missing) bytes += size;
    }
    return bytes;
}

std::string HistoryStore::LastError() const {
    std::lock_guard lock(m_impl->queueMutex);
    return m_impl->lastError;
}

}  // namespace tessel
