/*
 * Builds the score report, enciphers it and posts it as a comm task. On success it then either
 * opens the ranking page or asks for rank data, and on failure it calls onError. The machine id is
 * read once at construction and enciphered again for each URL. Completion reaches the object
 * through a shared cell holding this pointer, which the destructor nulls.
 */
#include "benchmark/TViewScore.h"

#include "base/Log.h"
#include "benchmark/ScoreCipher.h"
#include "net/WebServiceAddress.h"

namespace tessel {

// Callbacks hold only a weak_ptr to this cell.
TViewScore::TViewScore(Context context) : m_context(std::move(context)), m_self(std::make_shared<TViewScore*>(this)) {
    m_fields.macid = ReadMachineIdentifier(m_context.sysRoot);
}

TViewScore::~TViewScore() {
    *m_self = nullptr;
    if (m_taskId && m_context.comm != nullptr) m_context.comm->RemoveTask(*m_taskId);
}

std::string TViewScore::EncipheredId() const {
    // A failed encipherment gives an empty id, which the ranking URL then carries.
    return Encipher(m_fields.macid).value_or(std::string());
}

std::optional<std::string> TViewScore::Encipher(std::string_view plain) const {
    return EncipherScoreText(plain, m_context.reportKey);
}

std::optional<std::string> TViewScore::Decipher(std::string_view base64) const {
    return DecipherScoreText(base64, m_context.reportKey);
}

std::string TViewScore::RankingPageUrl() const {
    return WebServiceUrl(m_context.scoreServer, RankingPageQuery(EncipheredId(), m_context.version, m_reportType));
}

bool TViewScore::SendReport() {
    if (m_context.comm == nullptr) return false;
    // Refreshed at each send, so a changed m_reportType reaches the next report.
    m_fields.type = std::to_string(m_reportType);
    std::string report = BuildScoreReportXml(m_fields);
    if (report.empty()) return false;
    std::optional<std::string> body = Encipher(report);
    if (!body) {
        TESSEL_TRACE("benchmark", "score report not sent: the cipher is unavailable");
        return false;
    }
    // Kept only once building and encipherment have both succeeded.
    m_lastReport = std::move(report);
    auto task = std::make_shared<TTaskParams>();
    task->kind = TTaskParams::Post;
    task->URL = WebServiceUrl(m_context.scoreServer, kScoreReportPath);
    task->body = std::move(*body);
    // AddTask yields the id only after the callback exists, so the id goes in a shared cell that
    // the callback reads when it runs.
    auto id = std::make_shared<TCommTaskId>(0);
    task->onDone = [self = std::weak_ptr<TViewScore*>(m_self), id](bool success, std::int32_t, const std::string&) {
        const auto alive = self.lock();
        if (alive && *alive != nullptr) (*alive)->OnPosted(*id, success);
    };
    *id = m_context.comm->AddTask(std::move(task));
    m_taskId = *id;
    TESSEL_TRACE("benchmark", "score report of type " << m_reportType << " posted as task " << *m_taskId);
    return true;
}

void TViewScore::OnPosted(TCommTaskId id, bool success) {
    // A finished post leaves the task list; a later report gets a task of its own.
    if (m_taskId == id) m_taskId.reset();
    m_context.comm->RemoveTask(id);
    TESSEL_TRACE("benchmark", "score report " << (success ? "accepted" : "failed"));
    if (!success) {
        if (m_context.onError) m_context.onError();
        return;
    }
    // After success the report is followed up one way only: the ranking page when m_openRanking is
    // set, otherwise a rank-data request for m_rankType.
    if (m_openRanking) {
        if (m_context.openUrl) m_context.openUrl(RankingPageUrl());
    } else if (m_context.requestRankData) {
        m_context.requestRankData(m_rankType);
    }
}

}  // namespace tessel
