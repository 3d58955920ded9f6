// A writer killed in the middle of its commits: the file stays whole and keeps every batch it
// reported committed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kStart = 1'699'999'200'000;
constexpr std::int64_t kBatch = 400;
// Nothing is pruned, so every sample ever committed can be looked for.
constexpr std::int64_t kKeepAll = 3650LL * 86'400'000;

// Sample `index` of the writer: two sensors taking turns, one pair a second.
HistorySample SampleAt(std::int64_t index) {
    return {kStart + index / 2 * 1000, index % 2 == 0 ? HistorySensor::Cpu : HistorySensor::Disk,
            static_cast<std::int32_t>(index % 1000)};
}

HistoryStore::Options OptionsFor(const std::filesystem::path& file) {
    HistoryStore::Options options;
    options.file = file;
    options.commitEvery = 1h;  // only Flush commits
    options.sampleKeepMs = kKeepAll;
    options.minuteKeepMs = kKeepAll;
    return options;
}

// The child: appends and flushes batch after batch, and after each Flush reports how many
// samples are committed. Ends only by the parent's kill, or when the parent is gone.
[[noreturn]] void WriteUntilKilled(const std::filesystem::path& file, int report) {
    std::string error;
    auto store = HistoryStore::Open(OptionsFor(file), error);
    if (!store) ::_exit(2);
    std::vector<HistorySample> batch;
    for (std::int64_t committed = 0; committed < 100'000'000; committed += kBatch) {
        batch.clear();
        for (std::int64_t i = committed; i < committed + kBatch; ++i) batch.push_back(SampleAt(i));
        store->Append(batch);
        store->Flush();
        if (!store->LastError().empty()) ::_exit(3);
        const std::int64_t count = committed + kBatch;
        if (::write(report, &count, sizeof count) != sizeof count) ::_exit(0);
    }
    ::_exit(0);
}

// The next count the child reported; false at its end (or when it has been silent for long).
bool ReadCount(int from, std::int64_t& count) {
    pollfd ready{from, POLLIN, 0};
    if (::poll(&ready, 1, 30'000) != 1) return false;
    std::int64_t value = 0;
    if (::read(from, &value, sizeof value) != sizeof value) return false;
    count = value;
    return true;
}

TEST(HistoryStoreKill, KilledWriterLeavesAWholeFileWithEveryCommittedSample) {
    test::TempDir dir;
    const auto file = dir / "history.db";
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    // Forked before this process starts a store of its own: the child's only threads are its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        WriteUntilKilled(file, pipe[1]);
    }
    ::close(pipe[1]);

    std::int64_t reported = 0;
    int reports = 0;
    while (reports < 25 && ReadCount(pipe[0], reported)) ++reports;
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // What the child reported before it died counts too.
    while (ReadCount(pipe[0], reported)) ++reports;
    ::close(pipe[0]);
    ASSERT_GE(reports, 25) << "the writer ended by itself with status " << status;
    ASSERT_TRUE(WIFSIGNALED(status));

    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(database, "PRAGMA integrity_check;", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(database);

    std::string error;
    auto store = HistoryStore::Open(OptionsFor(file), error);
    ASSERT_TRUE(store) << error;
    const auto newest = store->NewestTime();
    ASSERT_TRUE(newest);
    EXPECT_GE(*newest, SampleAt(reported - 1).timeMs);
    std::map<std::pair<HistorySensor, std::int64_t>, double> stored;
    for (const HistorySensor sensor : {HistorySensor::Cpu, HistorySensor::Disk}) {
        for (const HistoryPoint& point : store->Range(sensor, kStart, *newest + 1, 0)) {
            stored[{sensor, point.timeMs}] = point.average;
        }
    }
    for (std::int64_t i = 0; i < reported; ++i) {
        const HistorySample sample = SampleAt(i);
        const auto found = stored.find({sample.sensor, sample.timeMs});
        ASSERT_NE(found, stored.end()) << "sample " << i << " of " << reported << " reported committed";
        ASSERT_EQ(found->second, sample.value) << "sample " << i;
    }
    // The reopened store goes on writing where the killed one stopped.
    const HistorySample next{*newest + 1000, HistorySensor::Cpu, 7};
    store->Append({&next, 1});
    store->Flush();
    EXPECT_EQ(store->NewestTime(), next.timeMs);
    EXPECT_EQ(store->LastError(), "");
}

}  // namespace
}  // namespace tessel
