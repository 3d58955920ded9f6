#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// 2023-11-14 22:00:00 UTC: a whole hour, so minutes and buckets of 45 s start on it.
constexpr std::int64_t kStart = 1'699'999'200'000;
constexpr std::int64_t kSecond = 1'000;
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 86'400'000;
static_assert(kStart % kHour == 0 && kStart % 45'000 == 0 && kStart % 1'000'000 == 200'000);

// Only Flush and the end commit, so what a test sees never depends on how fast it ran.
HistoryStore::Options OptionsFor(const std::filesystem::path& file) {
    HistoryStore::Options options;
    options.file = file;
    options.commitEvery = 1h;
    return options;
}

std::unique_ptr<HistoryStore> OpenStore(const HistoryStore::Options& options) {
    std::string error;
    auto store = HistoryStore::Open(options, error);
    EXPECT_TRUE(store) << error;
    EXPECT_EQ(error, "");
    return store;
}

// Every 5 s from kStart: the CPU climbs through each minute (20 + minute % 40, one a sample), the
// disk falls (100 - minute % 30, two a sample), so every minute has figures of its own.
constexpr std::int64_t kStep = 5 * kSecond;
std::int32_t CpuValue(std::int64_t timeMs) {
    const std::int64_t minute = (timeMs - kStart) / kMinute;
    const std::int64_t inMinute = (timeMs - kStart) % kMinute / kStep;
    return static_cast<std::int32_t>(20 + minute % 40 + inMinute);
}
std::int32_t DiskValue(std::int64_t timeMs) {
    const std::int64_t minute = (timeMs - kStart) / kMinute;
    const std::int64_t inMinute = (timeMs - kStart) % kMinute / kStep;
    return static_cast<std::int32_t>(100 - minute % 30 - 2 * inMinute);
}
// The minute rows those twelve samples a minute make.
HistoryPoint CpuMinute(std::int64_t minute) {
    const double low = 20 + static_cast<double>(minute % 40);
    return {kStart + minute * kMinute, low, low + 5.5, low + 11};
}
HistoryPoint DiskMinute(std::int64_t minute) {
    const double high = 100 - static_cast<double>(minute % 30);
    return {kStart + minute * kMinute, high - 22, high - 11, high};
}

// Appends the samples of [fromMs, toMs), both sensors, and commits them.
void AppendSpan(HistoryStore& store, std::int64_t fromMs, std::int64_t toMs, bool flush = true) {
    std::vector<HistorySample> samples;
    for (std::int64_t time = fromMs; time < toMs; time += kStep) {
        samples.push_back({time, HistorySensor::Cpu, CpuValue(time)});
        samples.push_back({time, HistorySensor::Disk, DiskValue(time)});
    }
    store.Append(samples);
    if (flush) store.Flush();
}

// The samples' times of a sensor as the file holds them, read past the store.
std::vector<std::int64_t> StoredSampleTimes(const std::filesystem::path& file, HistorySensor sensor) {
    std::vector<std::int64_t> times;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(database, "SELECT time_ms FROM samples WHERE sensor = ? ORDER BY time_ms;", -1, &select,
                           nullptr);
        sqlite3_bind_int(select, 1, static_cast<int>(sensor));
        while (sqlite3_step(select) == SQLITE_ROW) times.push_back(sqlite3_column_int64(select, 0));
        sqlite3_finalize(select);
    }
    EXPECT_EQ(sqlite3_close(database), SQLITE_OK);
    return times;
}

// Runs statements on the file with SQLite itself.
void ExecuteOn(const std::filesystem::path& file, const char* statements) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(database);
    sqlite3_close(database);
}

TEST(HistoryStore, DayOfSamplesBecomesMinuteRowsAndOnlyTheKeptRowsStay) {
    struct Case {
        const char* name;
        std::int64_t sampleKeepMs;
        std::int64_t minuteKeepMs;
        std::int64_t firstMinuteRow;     // minutes since kStart
        std::int64_t firstSampleMinute;  // the oldest samples left
    };
    // The newest sample is at 23:59:55 of the day, so its minute (1439) is still open.
    const Case cases[] = {
        {"an hour of samples, a month of minutes", kHour, 30 * kDay, 0, 1379},
        {"ten minutes of samples, two hours of minutes", 10 * kMinute, 2 * kHour, 1320, 1429},
        // Samples go only after their minute closed, or the minute rows would miss some.
        {"samples kept less than a minute", 30 * kSecond, 30 * kDay, 0, 1439},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto options = OptionsFor(dir / "history.db");
        options.sampleKeepMs = c.sampleKeepMs;
        options.minuteKeepMs = c.minuteKeepMs;
        auto store = OpenStore(options);
        ASSERT_TRUE(store);
        // An hour a batch, so closing and pruning run many times as the day goes on.
        for (std::int64_t hour = 0; hour < 24; ++hour)
            AppendSpan(*store, kStart + hour * kHour, kStart + (hour + 1) * kHour);

        const std::int64_t newest = kStart + kDay - kStep;
        ASSERT_EQ(store->NewestTime(), newest);
        EXPECT_EQ(store->LastError(), "");

        // One row per closed minute and sensor, with the figures of its twelve samples.
        const std::int64_t closedMinutes = 1439 - c.firstMinuteRow;
        const auto cpu = store->Range(HistorySensor::Cpu, kStart, newest + 1, 0);
        const auto disk = store->Range(HistorySensor::Disk, kStart, newest + 1, 0);
        ASSERT_EQ(cpu.size(), static_cast<std::size_t>(closedMinutes));
        ASSERT_EQ(disk.size(), static_cast<std::size_t>(closedMinutes));
        for (std::int64_t i = 0; i < closedMinutes; ++i) {
            const std::int64_t minute = c.firstMinuteRow + i;
            ASSERT_EQ(cpu[static_cast<std::size_t>(i)], CpuMinute(minute)) << "minute " << minute;
            ASSERT_EQ(disk[static_cast<std::size_t>(i)], DiskMinute(minute)) << "minute " << minute;
        }
        const auto stats = store->Stats(HistorySensor::Cpu, kStart, newest + 1);
        ASSERT_TRUE(stats);
        EXPECT_EQ(stats->count, closedMinutes * 12);

        // The samples of the whole minutes the keep reaches into, and none older.
        const auto times = StoredSampleTimes(options.file, HistorySensor::Cpu);
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.front(), kStart + c.firstSampleMinute * kMinute);
        EXPECT_EQ(times.back(), newest);
        EXPECT_EQ(static_cast<std::int64_t>(times.size()), (newest - times.front()) / kStep + 1);

        // A range within the keep reads those samples one by one.
        const auto raw = store->Range(HistorySensor::Disk, newest - c.sampleKeepMs, newest + 1, 0);
        ASSERT_EQ(static_cast<std::int64_t>(raw.size()), c.sampleKeepMs / kStep + 1);
        for (const HistoryPoint& point : raw) {
            const double value = DiskValue(point.timeMs);
            ASSERT_EQ(point, (HistoryPoint{point.timeMs, value, value, value}));
        }
    }
}

TEST(HistoryStore, RestartGoesOnWithoutLosingOrDoublingMinutes) {
    test::TempDir dir;
    const auto options = OptionsFor(dir / "history.db");
    const std::int64_t restartAt = kStart + 30 * kMinute + 30 * kSecond;  // half-way through minute 30
    {
        auto store = OpenStore(options);
        ASSERT_TRUE(store);
        AppendSpan(*store, kStart, kStart + 10 * kMinute);
        // Not flushed: the end commits it.
        AppendSpan(*store, kStart + 10 * kMinute, restartAt, false);
    }
    {
        auto store = OpenStore(options);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->NewestTime(), restartAt - kStep);
        AppendSpan(*store, restartAt, kStart + 2 * kHour);
    }
    // Once more, with nothing new: reopening alone changes nothing.
    auto store = OpenStore(options);
    ASSERT_TRUE(store);
    store->Flush();
    const std::int64_t newest = kStart + 2 * kHour - kStep;
    const auto rows = store->Range(HistorySensor::Cpu, kStart, newest, 0);
    ASSERT_EQ(rows.size(), 119u);
    for (std::int64_t minute = 0; minute < 119; ++minute) {
        EXPECT_EQ(rows[static_cast<std::size_t>(minute)], CpuMinute(minute)) << "minute " << minute;
    }
    const auto stats = store->Stats(HistorySensor::Disk, kStart, newest);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->count, 119 * 12);
}

TEST(HistoryStore, LateSamplesRemakeTheirMinuteOrComeTooLate) {
    struct Case {
        const char* name;
        HistorySample late;
        std::int64_t minute;    // the minute row to look at
        HistoryPoint expected;  // its figures afterwards
        bool storedAsSample;
    };
    // Ten minutes of samples, three kept: the samples of minutes 6 to 9 are still there.
    const auto at = [](std::int64_t minute, std::int64_t second) {
        return kStart + minute * kMinute + second * kSecond;
    };
    const Case cases[] = {
        // Twelve samples of 27…38 and one of 90.
        {"in a closed minute",
         {at(7, 31), HistorySensor::Cpu, 90},
         7,
         {at(7, 0), 27, (27 + 38) * 6.0 / 13 + 90.0 / 13, 90},
         true},
        // Replaces the 28 of 7:05 (27…38 without 28, with 1).
        {"at the time of a stored sample",
         {at(7, 5), HistorySensor::Cpu, 1},
         7,
         {at(7, 0), 1, (390 - 28 + 1) / 12.0, 38},
         true},
        // The keep reaches back to 6:55; the whole of minute 6 is still there (26…37 and 90).
        {"in the minute the keep reaches into",
         {at(6, 57), HistorySensor::Cpu, 90},
         6,
         {at(6, 0), 26, (26 + 37) * 6.0 / 13 + 90.0 / 13, 90},
         true},
        {"in a minute whose samples are gone", {at(2, 31), HistorySensor::Cpu, 90}, 2, CpuMinute(2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto options = OptionsFor(dir / "history.db");
        options.sampleKeepMs = 3 * kMinute;
        auto store = OpenStore(options);
        ASSERT_TRUE(store);
        AppendSpan(*store, kStart, kStart + 10 * kMinute);
        store->Append({&c.late, 1});
        store->Flush();

        // The minute rows, read from a range reaching beyond the samples kept.
        const auto rows = store->Range(HistorySensor::Cpu, kStart, kStart + 9 * kMinute, 0);
        ASSERT_EQ(rows.size(), 9u);
        for (std::int64_t minute = 0; minute < 9; ++minute) {
            const auto& row = rows[static_cast<std::size_t>(minute)];
            if (minute == c.minute) {
                EXPECT_EQ(row.timeMs, c.expected.timeMs);
                EXPECT_EQ(row.minimum, c.expected.minimum);
                EXPECT_DOUBLE_EQ(row.average, c.expected.average);
                EXPECT_EQ(row.maximum, c.expected.maximum);
            } else {
                EXPECT_EQ(row, CpuMinute(minute)) << "minute " << minute;
            }
        }
        const auto raw = store->Range(HistorySensor::Cpu, c.late.timeMs, c.late.timeMs + 1, 0);
        if (c.storedAsSample) {
            const double value = c.late.value;
            EXPECT_EQ(raw, (std::vector<HistoryPoint>{{c.late.timeMs, value, value, value}}));
        }
        const auto times = StoredSampleTimes(options.file, HistorySensor::Cpu);
        EXPECT_EQ(std::count(times.begin(), times.end(), c.late.timeMs), c.storedAsSample ? 1 : 0);
    }
}

TEST(HistoryStore, RangeBucketsRawSamples) {
    test::TempDir dir;
    auto store = OpenStore(OptionsFor(dir / "history.db"));
    ASSERT_TRUE(store);
    // Every 10 s from kStart, 10…21; another sensor beside it must not mix in.
    std::vector<HistorySample> samples;
    for (std::int32_t i = 0; i < 12; ++i) {
        samples.push_back({kStart + i * 10 * kSecond, HistorySensor::Graphics, 10 + i});
        samples.push_back({kStart + i * 10 * kSecond, HistorySensor::Board, 99});
    }
    store->Append(samples);
    store->Flush();

    struct Case {
        const char* name;
        std::int64_t from;  // seconds after kStart
        std::int64_t to;
        std::int64_t bucketSeconds;
        std::vector<HistoryPoint> expected;  // times in seconds after kStart
    };
    const Case cases[] = {
        {"one point a sample", 0, 30, 0, {{0, 10, 10, 10}, {10, 11, 11, 11}, {20, 12, 12, 12}}},
        {"minutes", 0, 120, 60, {{0, 10, 12.5, 15}, {60, 16, 18.5, 21}}},
        // Buckets keep their place; the first starts before the range and holds its rows only.
        {"range not on a bucket", 30, 90, 60, {{0, 13, 14, 15}, {60, 16, 17, 18}}},
        {"45 s from the epoch", 0, 120, 45, {{0, 10, 12, 14}, {45, 15, 16.5, 18}, {90, 19, 20, 21}}},
        // kStart is 200 s past a multiple of 1000 s.
        {"the end is not in the range", 0, 110, 1000, {{-200, 10, 15, 20}}},
        {"nothing there", 200, 300, 60, {}},
        {"empty range", 60, 60, 60, {}},
        {"reversed range", 90, 30, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HistoryPoint> expected = c.expected;
        for (HistoryPoint& point : expected) point.timeMs = kStart + point.timeMs * kSecond;
        EXPECT_EQ(store->Range(HistorySensor::Graphics, kStart + c.from * kSecond, kStart + c.to * kSecond,
                               c.bucketSeconds * kSecond),
                  expected);
    }
    EXPECT_TRUE(store->Range(HistorySensor::Cpu, kStart, kStart + kHour, 0).empty());
}

TEST(HistoryStore, OlderRangesReadMinuteRowsWeightedByTheirSamples) {
    test::TempDir dir;
    auto store = OpenStore(OptionsFor(dir / "history.db"));
    ASSERT_TRUE(store);
    // Minute 0: twelve samples of 10. Minute 1: one of 36. Then two hours later the newest.
    std::vector<HistorySample> samples;
    for (std::int64_t i = 0; i < 12; ++i) samples.push_back({kStart + i * kStep, HistorySensor::Fan, 10});
    samples.push_back({kStart + kMinute + 20 * kSecond, HistorySensor::Fan, 36});
    samples.push_back({kStart + 2 * kHour, HistorySensor::Fan, 50});
    store->Append(samples);
    store->Flush();
    const std::int64_t newest = kStart + 2 * kHour;
    ASSERT_EQ(store->NewestTime(), newest);

    // The same two minutes read as samples while they lie within the hour kept, else as rows.
    struct Case {
        const char* name;
        std::int64_t from;
        std::int64_t to;
        std::int64_t bucketMs;
        std::vector<HistoryPoint> expected;
        std::optional<HistoryStats> stats;
    };
    const Case cases[] = {
        {"minute rows",
         kStart,
         kStart + 2 * kMinute,
         0,
         {{kStart, 10, 10, 10}, {kStart + kMinute, 36, 36, 36}},
         HistoryStats{10, 12, 36, 13}},
        {"minute rows in one bucket",
         kStart,
         kStart + 2 * kMinute,
         2 * kMinute,
         {{kStart, 10, 12, 36}},
         HistoryStats{10, 12, 36, 13}},
        {"a minute row belongs to the range by its start",
         kStart + 1,
         kStart + 2 * kMinute,
         0,
         {{kStart + kMinute, 36, 36, 36}},
         HistoryStats{36, 36, 36, 1}},
        // The minute of the newest sample is not closed: a range reaching back reads no row of it.
        {"the open minute has no row yet",
         kStart,
         newest + 1,
         kHour,
         {{kStart, 10, 12, 36}},
         HistoryStats{10, 12, 36, 13}},
        {"within the hour: the samples",
         newest - kHour,
         newest + 1,
         0,
         {{newest, 50, 50, 50}},
         HistoryStats{50, 50, 50, 1}},
        {"no rows", kStart + 5 * kMinute, kStart + kHour, kMinute, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store->Range(HistorySensor::Fan, c.from, c.to, c.bucketMs), c.expected);
        EXPECT_EQ(store->Stats(HistorySensor::Fan, c.from, c.to), c.stats);
        // Both in one reading, as the charts read them.
        const auto both = store->Read(HistorySensor::Fan, c.from, c.to, c.bucketMs);
        EXPECT_EQ(both.points, c.expected);
        EXPECT_EQ(both.stats, c.stats);
    }
}

// Buckets of whole hours are read from the hour rows; they must say what the minute rows say,
// after late samples, a restart and pruning alike.
TEST(HistoryStore, HourRowsAgreeWithTheMinutes) {
    test::TempDir dir;
    HistoryStore::Options options = OptionsFor(dir / "history.db");
    options.minuteKeepMs = 20 * kHour + 30 * kMinute;  // the oldest kept hour is cut in half
    // Each hour's figures from its minute rows (Stats reads those, never the hour rows).
    const auto byHand = [](const HistoryStore& store, HistorySensor sensor, std::int64_t from, std::int64_t to) {
        std::vector<HistoryPoint> hours;
        for (std::int64_t hour = from - from % kHour; hour < to; hour += kHour) {
            if (const auto stats = store.Stats(sensor, hour, std::min(hour + kHour, to))) {
                hours.push_back({hour, stats->minimum, stats->average, stats->maximum});
            }
        }
        return hours;
    };
    {
        auto store = OpenStore(options);
        ASSERT_TRUE(store);
        AppendSpan(*store, kStart, kStart + 12 * kHour);
        // A late sample remakes its minute, and its hour with it.
        store->Append(std::vector<HistorySample>{{kStart + 11 * kHour + 30 * kSecond + 1, HistorySensor::Cpu, 99}});
        store->Flush();
    }
    auto store = OpenStore(options);
    ASSERT_TRUE(store);
    AppendSpan(*store, kStart + 12 * kHour, kStart + 24 * kHour + 10 * kMinute);
    const std::int64_t newest = kStart + 24 * kHour + 10 * kMinute - kStep;
    for (const HistorySensor sensor : {HistorySensor::Cpu, HistorySensor::Disk}) {
        SCOPED_TRACE(static_cast<int>(sensor));
        const std::int64_t from = newest - 22 * kHour;  // reaches before the minutes kept
        const auto hours = store->Range(sensor, from - from % kHour, newest + 1, kHour);
        // The newest minute is not closed: no hour row counts it yet.
        const auto expected = byHand(*store, sensor, from - from % kHour, newest - newest % kMinute);
        ASSERT_EQ(hours.size(), expected.size());
        for (std::size_t i = 0; i < hours.size(); ++i) {
            EXPECT_EQ(hours[i].timeMs, expected[i].timeMs);
            EXPECT_EQ(hours[i].minimum, expected[i].minimum);
            EXPECT_EQ(hours[i].maximum, expected[i].maximum);
            EXPECT_NEAR(hours[i].average, expected[i].average, 1e-9);
        }
        EXPECT_EQ(store->Range(sensor, kStart + 11 * kHour, kStart + 12 * kHour, kHour).at(0).maximum,
                  sensor == HistorySensor::Cpu ? 99 : expected.at(expected.size() - 14).maximum);
        // The oldest hour kept stands for its kept minutes only.
        EXPECT_EQ(hours.front().timeMs, newest - options.minuteKeepMs - (newest - options.minuteKeepMs) % kHour);
    }
}

TEST(HistoryStore, EmptyStoreHasNothingToShow) {
    test::TempDir dir;
    const auto file = dir / "deeper" / "folder" / "history.db";
    auto store = OpenStore(OptionsFor(file));
    ASSERT_TRUE(store);
    store->Flush();
    EXPECT_EQ(store->NewestTime(), std::nullopt);
    EXPECT_TRUE(store->Range(HistorySensor::Cpu, 0, kStart, 0).empty());
    EXPECT_EQ(store->Stats(HistorySensor::Cpu, 0, kStart), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(store->FileBytes(), 0u);

    // Samples the store cannot hold are left out at the door.
    const HistorySample outside[] = {
        {kStart, static_cast<HistorySensor>(0), 1},
        {kStart, static_cast<HistorySensor>(7), 1},
        {-1, HistorySensor::Cpu, 1},
        {std::numeric_limits<std::int64_t>::max(), HistorySensor::Cpu, 1},
    };
    store->Append(outside);
    store->Flush();
    EXPECT_EQ(store->NewestTime(), std::nullopt);
    EXPECT_EQ(store->LastError(), "");
}

TEST(HistoryStore, RefusesFilesItCannotUseAndLeavesThemAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& file)> make;
        const char* path;  // below the temp folder
        const char* errorHas;
    };
    const Case cases[] = {
        {"a text file", [](const auto& file) { test::WriteFile(file, std::string(4096, 'x') + "\nnot a database\n"); },
         "history.db", "not a history file"},
        {"a newer layout",
         [](const auto& file) { ExecuteOn(file, "CREATE TABLE samples (x); PRAGMA user_version=2;"); }, "history.db",
         "layout 2"},
        {"another program's database", [](const auto& file) { ExecuteOn(file, "CREATE TABLE settings (x);"); },
         "history.db", "another kind"},
        {"a file where its folder should be", [](const auto& file) { test::WriteFile(file.parent_path(), "x"); },
         "data/history.db", "cannot make the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto file = dir / c.path;
        c.make(file);
        const auto existing = std::filesystem::exists(file) ? file : file.parent_path();
        const std::string before = test::ReadFile(existing);

        std::string error;
        EXPECT_FALSE(HistoryStore::Open(OptionsFor(file), error));
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
        EXPECT_EQ(test::ReadFile(existing), before);
        EXPECT_FALSE(std::filesystem::exists(existing.string() + "-wal"));
    }
}

TEST(HistoryStore, FailedCommitIsReportedAndRetried) {
    test::TempDir dir;
    const auto options = OptionsFor(dir / "history.db");
    auto store = OpenStore(options);
    ASSERT_TRUE(store);

    // Another connection holds the write lock: the writer's round fails.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(options.file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    AppendSpan(*store, kStart, kStart + 2 * kMinute);
    EXPECT_NE(store->LastError(), "");
    EXPECT_EQ(store->NewestTime(), std::nullopt);

    // Once the lock is gone the same samples go in, with those appended meanwhile.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    AppendSpan(*store, kStart + 2 * kMinute, kStart + 3 * kMinute);
    EXPECT_EQ(store->LastError(), "");
    EXPECT_EQ(store->NewestTime(), kStart + 3 * kMinute - kStep);
    EXPECT_EQ(store->Range(HistorySensor::Cpu, kStart, kStart + 2 * kMinute, kMinute),
              (std::vector<HistoryPoint>{CpuMinute(0), CpuMinute(1)}));
}

}  // namespace
}  // namespace tessel
