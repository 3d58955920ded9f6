#pragma once
// The driver service and the hardware report collector of the stand-in:
// "/appserv/qd_queryc.2.0.php" answers a device query from the catalogue (DriverCatalogue.tsv),
// "/hwstats.php" deciphers an uploaded hardware report and keeps it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webservice/WebServiceRoutes.h"

namespace tessel::webservice {

struct CatalogueEntry {
    std::string hardwareId;
    std::string module;
    std::string package;
    std::string version;
    std::string displayName;
    std::string deviceKind;
    std::string date;
};

class DriverCatalogue {
public:
    /// The catalogue in the text of DriverCatalogue.tsv; malformed rows are skipped.
    static DriverCatalogue Parse(std::string_view text);
    /// The catalogue compiled into the stand-in.
    static const DriverCatalogue& BuiltIn();

    /// The entry for a hardware id: exact (any letter case), then without "&REV_", then without
    /// "&SUBSYS_".
    const CatalogueEntry* Find(std::string_view hardwareId) const;
    std::size_t Size() const { return m_entries.size(); }

private:
    const CatalogueEntry* FindExact(std::string_view hardwareId) const;
    std::vector<CatalogueEntry> m_entries;
};

/// The reply JSON for a query of `hardwareId` (before scrambling): "ret" 1 with one "drvitem", or
/// "ret" 0. `downloadBase` is the address packages are fetched from.
std::string DriverQueryReplyJson(const DriverCatalogue& catalogue, std::string_view hardwareId,
                                 std::string_view downloadBase);

/// The report text of an uploaded body (Base64, Blowfish-CBC), without its zero padding; nothing
/// when it does not decipher.
std::optional<std::string> DecipherHardwareReport(std::string_view body, std::string_view key);

void RegisterDriverRoutes(RouteTable& routes, RouteContext& context);

}  // namespace tessel::webservice
