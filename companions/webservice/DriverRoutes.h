#pragma once
// The driver service and the hardware report collector of the stand-in:
// "/appserv/qd_queryc.2.0.php" answers a device query from the catalogue (DriverCatalogue.tsv),
// "/drivers/<package>" serves the driver packages (zip archives of an INF and the files it installs)
// the catalogue names, "/hwstats.php" deciphers an uploaded hardware report and keeps it.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webservice/WebServiceRoutes.h"

namespace tessel::webservice {

/// Driver packages are served at this prefix followed by their file name.
inline constexpr std::string_view kDriverPackagePathPrefix = "/drivers/";

struct CatalogueEntry {
    std::string hardwareId;
    std::string module;
    std::string package;
    std::string version;
    std::string displayName;
    std::string deviceKind;
    std::string date;
    /// The served driver package's file name; empty: the row offers the Debian package by name.
    std::string archive;
};

/// A driver package compiled into the stand-in (packed from the folder "driverpackages").
struct ServedDriverPackage {
    const char* name;     ///< "<folder>.zip", a plain file name
    const char* infName;  ///< the INF at the archive's top
    const unsigned char* bytes;
    std::size_t size;
};

std::span<const ServedDriverPackage> ServedDriverPackages();
/// The served package of that exact name; null for any other name.
const ServedDriverPackage* FindServedDriverPackage(std::string_view name);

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
    const std::vector<CatalogueEntry>& Entries() const { return m_entries; }

private:
    const CatalogueEntry* FindExact(std::string_view hardwareId) const;
    std::vector<CatalogueEntry> m_entries;
};

/// The reply JSON for a query of `hardwareId` (before scrambling): "ret" 1 with one "drvitem", or
/// "ret" 0. `downloadBase` is the address packages are fetched from. A row with a served package
/// offers it with its exact size and its INF's name; a row naming a package that is not served
/// offers nothing.
std::string DriverQueryReplyJson(const DriverCatalogue& catalogue, std::string_view hardwareId,
                                 std::string_view downloadBase);

/// The report text of an uploaded body (Base64, Blowfish-CBC), without its zero padding; nothing
/// when it does not decipher.
std::optional<std::string> DecipherHardwareReport(std::string_view body, std::string_view key);

void RegisterDriverRoutes(RouteTable& routes, RouteContext& context);

}  // namespace tessel::webservice
