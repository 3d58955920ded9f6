#pragma once
// The usage statistics: fire-and-forget GETs on the statistics service (pings, the disk-check
// summary) and on the maker's statistics collector (user reports). Answers and failures are
// ignored; each request runs on a reader of its own, owned here, so none outlives the session.
//
// Every value in a query is percent-encoded exactly once here (makers such as "ASUSTeK COMPUTER
// INC." put blanks, "&" and "#" into the values), and 64-bit counters are written as such.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/MachineIdentity.h"
#include "net/HttpReadThreadOwner.h"
#include "settings/TProxySetting.h"

namespace tessel {

/// The counts of the seven response classes of a disk surface check.
using DiskReportCounts = std::array<std::uint64_t, 7>;

/// "/url2?pid=…&type=…&action=…&appver=…&mid=…".
std::string StatPingQuery(const MachineIdentity& identity, std::string_view programVersion, std::string_view type,
                          std::string_view action);
/// "/stat/?pid=…&type=…&action=…&hid=…&content=…&appver=…&mid=…".
std::string UserReportQuery(const MachineIdentity& identity, std::string_view programVersion, std::string_view type,
                            std::string_view action, std::string_view hid, std::string_view content);
/// The plain text of the disk report: "pid=…&p0=…&…&p6=…&mid=…".
std::string DiskReportPlainText(const MachineIdentity& identity, const DiskReportCounts& counts);
/// "/disk.php?p=…": the plain text enciphered with the report key, Base64, form-encoded. Empty when
/// the cipher is unavailable.
std::string DiskReportQuery(const MachineIdentity& identity, const DiskReportCounts& counts,
                            std::string_view reportKey);
/// The ping type of a usage event: "phone" for the phone benchmark's tab, start and cancel,
/// "tessel" for the ranking and phone-benchmark links of the benchmark page, "open" for the others.
std::string_view UsageEventType(std::string_view action);

/// The (type, action) pings of every start: ("open", "p_run"), and ("zur", "p_run") as well when the
/// vendor extension contains "zur".
std::vector<std::pair<std::string, std::string>> StartPings(const MachineIdentity& identity);

class UsageStatistics {
public:
    struct Context {
        MachineIdentity identity;
        std::string programVersion;
        /// Base addresses ("http://host:port").
        std::string statisticsServer;
        std::string statisticsCollector;
        /// The report cipher's key text (a setting, never logged).
        std::string reportKey;
        TProxySetting proxy;
        /// Sends one GET; empty: a reader of the owner below. Tests watch the URLs here.
        std::function<void(const std::string& url)> send;
    };

    explicit UsageStatistics(Context context);
    /// Cancels and joins the requests still running.
    ~UsageStatistics();
    UsageStatistics(const UsageStatistics&) = delete;
    UsageStatistics& operator=(const UsageStatistics&) = delete;

    const MachineIdentity& Identity() const { return m_context.identity; }
    const std::string& ProgramVersion() const { return m_context.programVersion; }

    void SendStatPing(std::string_view type, std::string_view action);
    /// A usage event: the ping of its type (UsageEventType).
    void SendUsageEvent(std::string_view action) { SendStatPing(UsageEventType(action), action); }
    /// Refused (false) when the hid and content are both empty.
    bool SendUserReport(std::string_view type, std::string_view action, std::string_view hid, std::string_view content);
    void SendDiskReport(const DiskReportCounts& counts);
    void SendStartPings();
    /// A GET on the statistics collector with `pathAndQuery` built by the caller from encoded parts.
    void SendToCollector(std::string_view pathAndQuery);

private:
    void Send(const std::string& base, const std::string& pathAndQuery);

    Context m_context;
    HttpReadThreadOwner m_readers;
};

}  // namespace tessel
