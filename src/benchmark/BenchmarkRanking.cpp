/*
 * Connects the benchmark page to its score reporter. Report sends only with stored consent and
 * fully measured scores, after filling the reporter's fields from machine facts, sensor averages,
 * scores and conditions. The reporter calls back into RequestRankData, which starts one reader per
 * request. Each reader's OnRankData runs on that reader's thread: it keeps the total's rank under
 * m_rankLock, writes the raw text to the settings and posts the stored message to the page.
 * m_readersLock guards the reader list shared by requests, counting and the destructor.
 */
#include "benchmark/BenchmarkRanking.h"

#include <algorithm>
#include <stdexcept>

#include "base/Log.h"
#include "benchmark/BenchmarkMessages.h"
#include "net/WebServiceAddress.h"

namespace tessel {

BenchmarkRanking::BenchmarkRanking(Context context) : m_context(std::move(context)) {
    if (m_context.loop == nullptr) throw std::invalid_argument("the ranking needs the page's message loop");
    // Consent is read once here; after that, SetConsent keeps the member and the setting in step.
    m_consent = SettingsStore(m_context.settings).ReadBool(SettingId::ScoreReportConsent);
    TViewScore::Context reporter = m_context.reporter;
    // The reporter's rank-data requests come back to RequestRankData on this object.
    reporter.requestRankData = [this](int rankType) { RequestRankData(rankType); };
    m_reporter = std::make_unique<TViewScore>(std::move(reporter));
}

BenchmarkRanking::~BenchmarkRanking() {
    std::vector<std::unique_ptr<TRankDataReader>> readers;
    {
        std::lock_guard lock(m_readersLock);
        readers.swap(m_readers);
    }
    readers.clear();  // each cancels and joins
    m_reporter.reset();
}

void BenchmarkRanking::SetConsent(bool consent) {
    m_consent = consent;
    SettingsStore(m_context.settings).WriteBool(SettingId::ScoreReportConsent, consent);
}

BenchmarkRanking::ReportOutcome BenchmarkRanking::Report(const BenchmarkScores& scores, int rankType, bool openRanking,
                                                         const std::optional<ReportEnvironment>& environment) {
    // Consent is checked before the scores, so without consent the result is NoConsent even for
    // unreportable scores.
    if (!m_consent) return ReportOutcome::NoConsent;
    if (!ScoresReportable(scores)) return ReportOutcome::NotReportable;
    m_reportedScores = scores;
    TViewScore& reporter = *m_reporter;
    reporter.SetReportType(rankType);
    reporter.SetRankType(rankType);
    reporter.SetOpenRanking(openRanking);
    ScoreReportFields& fields = reporter.Fields();
    MachineReportFacts facts;
    if (m_context.machineFacts) facts = m_context.machineFacts();
    ApplyMachineFacts(facts, fields);
    if (m_context.sensorSums) ApplySensorAverages(m_context.sensorSums(), fields);
    ApplyScores(scores, fields);
    fields.environment = environment ? *environment : ReadReportEnvironment(m_context.procRoot, m_context.sysRoot);
    // A memory speed of 0 in the conditions is filled from the machine's facts; for example, a
    // read 0 with facts of 3200 sends 3200.
    if (fields.environment->memorySpeed == 0) fields.environment->memorySpeed = facts.memorySpeed;
    return reporter.SendReport() ? ReportOutcome::Sent : ReportOutcome::Failed;
}

void BenchmarkRanking::RequestRankData(int rankType) {
    const std::optional<std::string> score =
        m_reporter->Encipher(std::to_string(RankedScore(m_reportedScores, rankType)));
    // Nothing is requested when the score cannot be enciphered, for example when the cipher is
    // unavailable.
    if (!score) return;
    const std::string id = m_reporter->EncipheredId();
    auto reader = std::make_unique<TRankDataReader>(rankType, m_context.readerOptions);
    reader->SetURL(
        WebServiceUrl(m_context.reporter.scoreServer, RankDataQuery(id, m_reporter->Version(), rankType, *score)));
    // The id is captured by value, so the answer is checked against the id it was requested with.
    reader->SetOnDone([this, id](THttpReadThread& sender) { OnRankData(static_cast<TRankDataReader&>(sender), id); });
    TRankDataReader* started = reader.get();
    {
        std::lock_guard lock(m_readersLock);
        // Readers whose answer has been taken up are freed as new ones come.
        std::erase_if(m_readers, [](const auto& kept) { return kept->Finished(); });
        m_readers.push_back(std::move(reader));
    }
    TESSEL_TRACE("benchmark", "rank data of type " << rankType << " requested");
    // The reader is started outside the lock; its handler may run on the reader's thread as soon
    // as it starts.
    started->Start();
}

void BenchmarkRanking::OnRankData(TRankDataReader& reader, const std::string& machineId) {
    const std::string body = reader.ResponseText();
    const std::optional<TRankData> rank = ParseRankData(body, m_context.reporter.reportKey, machineId);
    if (!rank) {
        TESSEL_TRACE("benchmark", "rank data of type " << reader.RankType() << " unreadable; the table stays");
        return;
    }
    // Only the total's rank type is kept and stored, but every answer that parses posts the
    // message with its own type.
    if (reader.RankType() == kBenchmarkRankType) {
        {
            std::lock_guard lock(m_rankLock);
            m_totalRank = rank;
        }
        // Stored as received, still enciphered; a failed write costs only the next start's rank.
        SettingsStore(m_context.settings).WriteString(SettingId::TotalRankData, body);
    }
    m_context.loop->PostMessage(m_context.page, kRankDataStoredMessage, static_cast<std::uint64_t>(reader.RankType()));
}

std::optional<RankFigures> BenchmarkRanking::StoredFigures(const std::string& rankText) const {
    if (!m_consent || rankText.empty()) return std::nullopt;
    const std::optional<TRankData> rank =
        ParseRankData(rankText, m_context.reporter.reportKey, m_reporter->EncipheredId());
    if (!rank) return std::nullopt;
    return FiguresOf(*rank);
}

std::optional<TRankData> BenchmarkRanking::TotalRank() const {
    std::lock_guard lock(m_rankLock);
    return m_totalRank;
}

std::size_t BenchmarkRanking::RunningReaders() {
    std::lock_guard lock(m_readersLock);
    // Finished readers stay in the list until the next request frees them, so only unfinished ones
    // are counted here.
    return static_cast<std::size_t>(
        std::count_if(m_readers.begin(), m_readers.end(), [](const auto& reader) { return !reader->Finished(); }));
}

}  // namespace tessel
