#pragma once
// The score reporter: it knows the machine's id and the program's version, builds the score report
// from the fields its owner sets, enciphers it and posts it to the score service through the task
// manager (a kind-2 task). After a successful post it opens the ranking page in the browser or
// asks its owner to fetch rank data; a failed post calls the owner's error callback.
//
// The benchmark page keeps one for its lifetime; the hardware page keeps its own for the
// configuration picture (report type 5, ranking page opened). Fields are set and read on the GUI
// thread, where the task manager's callbacks run too. Destroying the reporter removes its queued
// task, so a late answer reaches no one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "benchmark/ScoreReport.h"
#include "net/TCommManager.h"

namespace tessel {

class TViewScore {
public:
    struct Context {
        /// The main window's task manager; used, not owned.
        TCommManager* comm = nullptr;
        /// The score service's base address ("http://host:port").
        std::string scoreServer;
        /// The report cipher's key text.
        std::string reportKey;
        /// The program's version text, sent with the queries.
        std::string version;
        /// Where the adapters are listed (the machine id).
        std::filesystem::path sysRoot = "/sys";
        /// Opens a web address in the browser; empty: nothing is opened.
        std::function<void(const std::string& url)> openUrl;
        /// After a successful report with the ranking page not wanted: fetch rank data of this type.
        std::function<void(int rankType)> requestRankData;
        /// The post failed.
        std::function<void()> onError;
    };

    explicit TViewScore(Context context);
    ~TViewScore();
    TViewScore(const TViewScore&) = delete;
    TViewScore& operator=(const TViewScore&) = delete;

    const std::string& MacId() const { return m_fields.macid; }
    const std::string& Version() const { return m_context.version; }
    /// The Base64 of the enciphered machine id (the `id` of the queries, percent-encoded there).
    std::string EncipheredId() const;
    std::optional<std::string> Encipher(std::string_view plain) const;
    std::optional<std::string> Decipher(std::string_view base64) const;

    /// The report's fields: the owner sets the hardware lines, sensor averages, scores and the
    /// machine facts before each report; `macid` and `type` are the reporter's.
    ScoreReportFields& Fields() { return m_fields; }
    const ScoreReportFields& Fields() const { return m_fields; }

    void SetReportType(int type) { m_reportType = type; }
    int ReportType() const { return m_reportType; }
    void SetRankType(int rankType) { m_rankType = rankType; }
    int RankType() const { return m_rankType; }
    void SetOpenRanking(bool open) { m_openRanking = open; }
    bool OpenRanking() const { return m_openRanking; }

    /// Builds, enciphers and posts the report; the task's id is kept. False when the report could
    /// not be built or enciphered, or there is no task manager (nothing is posted then).
    bool SendReport();
    /// The id of the post task still waiting for its answer; nothing when none is.
    std::optional<TCommTaskId> TaskId() const { return m_taskId; }
    /// The ranking page of the report type: the address opened after a successful report.
    std::string RankingPageUrl() const;
    /// The report's text as last sent (the document before enciphering).
    const std::string& LastReport() const { return m_lastReport; }

private:
    void OnPosted(TCommTaskId id, bool success);

    Context m_context;
    ScoreReportFields m_fields;
    int m_reportType = kBenchmarkReportType;
    int m_rankType = kBenchmarkRankType;
    bool m_openRanking = true;
    std::optional<TCommTaskId> m_taskId;
    std::string m_lastReport;
    // The task's callback holds a weak copy: a reporter that is gone is never called.
    std::shared_ptr<TViewScore*> m_self;
};

}  // namespace tessel
