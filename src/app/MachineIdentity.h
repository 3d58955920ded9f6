#pragma once
// Who sends the statistics: the vendor identifier and extension of the installation (registry
// "Software\Tessel", "VendorID" and "VendorEx") and the machine identifier of "Orvexverify.dll".
// Read once at start-up; every failure gives the default.
#include <filesystem>
#include <string>

namespace tessel {

class RegistrySettings;

struct MachineIdentity {
    /// "pid": "Tessel" when the value is missing or empty.
    std::string vendorId = "Tessel";
    /// Lower-cased; empty when missing.
    std::string vendorEx;
    /// "mid": 32 upper-case hexadecimal characters, or empty when the library gives none.
    std::string machineId;
};

/// The identifier "GetCIDA" of "Orvexverify.dll" in `programFolder` writes into a zeroed 33-byte
/// buffer; empty when the library or export is missing, it answers false, or the text is not
/// printable ASCII.
std::string ReadMachineId(const std::filesystem::path& programFolder);

/// The three values; `registry` null: the registry defaults.
MachineIdentity ReadMachineIdentity(const RegistrySettings* registry, const std::filesystem::path& programFolder);

}  // namespace tessel
