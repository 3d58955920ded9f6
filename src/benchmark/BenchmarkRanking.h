#pragma once
// The benchmark page's side of the ranking: its score reporter, the user's consent, the report of
// the page's scores and the rank-data requests that follow a report.
//
// Nothing is sent before the user agreed (a check box on the page, remembered in the settings),
// and only scores that are all measured are sent: a run whose graphics test failed is neither
// reported nor ranked. Rank data are requested on readers of their own; a reader's handler parses
// the answer on its thread, keeps the total's rank data (and stores their raw text as
// "TotalRankData"), and posts the rank-data message to the page's window, which takes it up on the
// GUI thread. The readers are cancelled and joined when the ranking goes.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "benchmark/BenchmarkScores.h"
#include "benchmark/ScoreReport.h"
#include "benchmark/TRankData.h"
#include "benchmark/TRankDataReader.h"
#include "benchmark/TViewScore.h"
#include "platform/MessageLoop.h"
#include "settings/SettingsStore.h"

namespace tessel {

class BenchmarkRanking {
public:
    struct Context {
        /// The reporter's facilities; its `requestRankData` is the ranking's own.
        TViewScore::Context reporter;
        SettingsContext settings;
        /// The page's window: the rank-data message goes there.
        platform::MessageLoop* loop = nullptr;
        platform::WindowHandle page = 0;
        /// The machine's facts for the report; empty: none known.
        std::function<MachineReportFacts()> machineFacts;
        /// The run's sensor statistics; empty: the averages stay unset.
        std::function<SensorSums()> sensorSums;
        /// The readers' proxy and time-outs.
        HttpRequestOptions readerOptions = THttpReadThread::ReaderOptions();
        /// Where the machine's conditions are read when no run gave them.
        std::filesystem::path procRoot = "/proc";
        std::filesystem::path sysRoot = "/sys";
    };

    enum class ReportOutcome {
        Sent,
        NoConsent,      ///< the user has not agreed: nothing was sent
        NotReportable,  ///< a score is not measured (graphics −1): nothing was sent
        Failed          ///< the report could not be built or enciphered
    };

    explicit BenchmarkRanking(Context context);
    /// Cancels the running readers and waits for them.
    ~BenchmarkRanking();
    BenchmarkRanking(const BenchmarkRanking&) = delete;
    BenchmarkRanking& operator=(const BenchmarkRanking&) = delete;

    bool Consent() const { return m_consent; }
    /// The consent check box: remembered in the settings.
    void SetConsent(bool consent);

    /// Reports `scores` for `rankType`: the ranking page opened afterwards, or rank data fetched.
    /// `environment` is the run's; without one the machine's conditions now are sent.
    ReportOutcome Report(const BenchmarkScores& scores, int rankType, bool openRanking,
                         const std::optional<ReportEnvironment>& environment);

    /// Asks the score service for the rank data of `rankType` about the last reported scores.
    void RequestRankData(int rankType);

    /// The figures of stored rank text; nothing without consent or when the text does not parse.
    std::optional<RankFigures> StoredFigures(const std::string& rankText) const;

    /// The total's rank data of the last answer that parsed.
    std::optional<TRankData> TotalRank() const;

    TViewScore& Reporter() { return *m_reporter; }
    /// Readers still running.
    std::size_t RunningReaders();

private:
    // On the reader's thread.
    void OnRankData(TRankDataReader& reader, const std::string& machineId);

    Context m_context;
    bool m_consent = false;
    BenchmarkScores m_reportedScores;
    std::unique_ptr<TViewScore> m_reporter;
    mutable std::mutex m_rankLock;
    std::optional<TRankData> m_totalRank;
    std::mutex m_readersLock;
    std::vector<std::unique_ptr<TRankDataReader>> m_readers;
};

}  // namespace tessel
