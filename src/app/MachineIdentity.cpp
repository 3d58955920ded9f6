/*
 * Reads who sends the statistics: the vendor values from the registry settings and the machine
 * identifier from the GetCIDA export of a library in the program folder. Failures fall back to the
 * defaults instead of being passed on.
 */
#include "app/MachineIdentity.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/SharedLibrary.h"
#include "settings/RegistrySettings.h"

namespace tessel {

std::string ReadMachineId(const std::filesystem::path& programFolder) {
    // A missing or unloadable library gives an empty identifier.
    const auto library = platform::SharedLibrary::Open(programFolder / "Orvexverify.dll");
    if (!library) return {};
    auto* getCida = library->Lookup<int(char*)>("GetCIDA");
    if (getCida == nullptr) return {};
    // Zeroed, with room for the terminator the library might forget: what is read is always a
    // terminated text within the buffer.
    std::array<char, 33> buffer{};
    if (getCida(buffer.data()) == 0) return {};
    // Forcing the last byte ends the text inside the buffer even if all 33 bytes were written, so
    // the identifier is at most 32 characters.
    buffer.back() = '\0';
    std::string id(buffer.data());
    // Only bytes 0x21–0x7E pass; one space, control byte or high byte rejects the whole
    // identifier.
    const bool printable = std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7F; });
    return printable ? id : std::string();
}

MachineIdentity ReadMachineIdentity(const RegistrySettings* registry, const std::filesystem::path& programFolder) {
    MachineIdentity identity;
    if (registry != nullptr) {
        try {
            identity.vendorId = registry->ReadString(RegistryValueId::VendorId);
            identity.vendorEx = registry->ReadString(RegistryValueId::VendorEx);
        } catch (const std::exception&) {
            // A throw from either read resets both values, so a vendor identifier that was already
            // read is dropped as well.
            identity = MachineIdentity{};
        }
        // An empty value, or one lost to the reset, becomes "Tessel".
        if (identity.vendorId.empty()) identity.vendorId = "Tessel";
        // The cast to unsigned char keeps negative bytes away from tolower.
        std::transform(identity.vendorEx.begin(), identity.vendorEx.end(), identity.vendorEx.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    // The machine identifier is read even when `registry` is null.
    identity.machineId = ReadMachineId(programFolder);
    return identity;
}

}  // namespace tessel
