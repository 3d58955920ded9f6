/*
 * Builds the statistics GET paths and sends them all through Send. Send either hands the full URL
 * to an injected sender or starts an HTTP reader owned by m_readers. The free query builders are
 * pure string functions, so the class methods only add the server base and the context's identity
 * and version. Disk reports are enciphered with the configured key before encoding and are dropped
 * when the cipher yields nothing.
 */
#include "app/UsageStatistics.h"

#include <cstdio>

#include "base/Base64.h"
#include "base/Log.h"
#include "base/ReportCipher.h"
#include "net/FormEncoding.h"
#include "net/THttpReadThread.h"
#include "net/WebServiceAddress.h"

namespace tessel {

std::string StatPingQuery(const MachineIdentity& identity, std::string_view programVersion, std::string_view type,
                          std::string_view action) {
    // Each value is percent-encoded, so a vendor id holding "&" or a blank cannot split or end the
    // query.
    return "/url2?pid=" + QueryValueEncode(identity.vendorId) + "&type=" + QueryValueEncode(type) +
           "&action=" + QueryValueEncode(action) + "&appver=" + QueryValueEncode(programVersion) +
           "&mid=" + QueryValueEncode(identity.machineId);
}

std::string UserReportQuery(const MachineIdentity& identity, std::string_view programVersion, std::string_view type,
                            std::string_view action, std::string_view hid, std::string_view content) {
    return "/stat/?pid=" + QueryValueEncode(identity.vendorId) + "&type=" + QueryValueEncode(type) +
           "&action=" + QueryValueEncode(action) + "&hid=" + QueryValueEncode(hid) +
           "&content=" + QueryValueEncode(content) + "&appver=" + QueryValueEncode(programVersion) +
           "&mid=" + QueryValueEncode(identity.machineId);
}

std::string DiskReportPlainText(const MachineIdentity& identity, const DiskReportCounts& counts) {
    // The values here stay raw because the whole text is enciphered and Base64-coded afterwards;
    // counts {5, 0, 0, 0, 0, 0, 2} give "pid=V&p0=5&p1=0&…&p6=2&mid=M".
    std::string text = "pid=" + identity.vendorId;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        text += "&p" + std::to_string(i) + "=" + std::to_string(counts[i]);
    }
    return text + "&mid=" + identity.machineId;
}

std::string DiskReportQuery(const MachineIdentity& identity, const DiskReportCounts& counts,
                            std::string_view reportKey) {
    std::string plain = DiskReportPlainText(identity, counts);
    const auto cipher = ReportEncrypt(plain, reportKey);
    if (!cipher) return {};
    // Base64 output can hold "+", "/" and "=", which a query would misread, hence the URL encoding
    // on top.
    return "/disk.php?p=" + UrlEncode(Base64Encode(*cipher));
}

std::string_view UsageEventType(std::string_view action) {
    if (action == "p_benchtab" || action == "p_bench" || action == "p_cancel") return "phone";
    if (action == "p_viewrank" || action == "p_benchLabel") return "tessel";
    return "open";
}

std::vector<std::pair<std::string, std::string>> StartPings(const MachineIdentity& identity) {
    std::vector<std::pair<std::string, std::string>> pings{{"open", "p_run"}};
    // A substring test: a vendor extension containing "zur" anywhere adds the second ping.
    if (identity.vendorEx.find("zur") != std::string::npos) pings.emplace_back("zur", "p_run");
    return pings;
}

UsageStatistics::UsageStatistics(Context context) : m_context(std::move(context)) {}

UsageStatistics::~UsageStatistics() = default;

void UsageStatistics::SendStatPing(std::string_view type, std::string_view action) {
    Send(m_context.statisticsServer, StatPingQuery(m_context.identity, m_context.programVersion, type, action));
}

bool UsageStatistics::SendUserReport(std::string_view type, std::string_view action, std::string_view hid,
                                     std::string_view content) {
    // A report with neither a hid nor content carries nothing, so no request is made.
    if (hid.empty() && content.empty()) return false;
    Send(m_context.statisticsCollector,
         UserReportQuery(m_context.identity, m_context.programVersion, type, action, hid, content));
    return true;
}

void UsageStatistics::SendDiskReport(const DiskReportCounts& counts) {
    const std::string query = DiskReportQuery(m_context.identity, counts, m_context.reportKey);
    // An empty query is DiskReportQuery's only failure signal, so nothing is sent in that case.
    if (query.empty()) {
        TESSEL_TRACE("statistics", "disk report not sent: the report cipher is unavailable");
        return;
    }
    Send(m_context.statisticsServer, query);
}

void UsageStatistics::SendStartPings() {
    for (const auto& [type, action] : StartPings(m_context.identity)) SendStatPing(type, action);
}

void UsageStatistics::SendToCollector(std::string_view pathAndQuery) {
    Send(m_context.statisticsCollector, std::string(pathAndQuery));
}

void UsageStatistics::Send(const std::string& base, const std::string& pathAndQuery) {
    const std::string url = WebServiceUrl(base, pathAndQuery);
    TESSEL_TRACE("statistics", "GET " << url);
    // An injected sender takes over completely and no reader is created.
    if (m_context.send) {
        m_context.send(url);
        return;
    }
    // Each request gets its own reader through the configured proxy; m_readers keeps it so it is
    // cancelled and joined with this object.
    auto reader = std::make_unique<THttpReadThread>(THttpReadThread::ReaderOptions(m_context.proxy));
    reader->SetURL(url);
    m_readers.Start(std::move(reader));
}

}  // namespace tessel
