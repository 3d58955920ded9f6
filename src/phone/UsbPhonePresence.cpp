/*
 * Scans the sysfs USB device directory for an interface whose class, subclass and protocol files
 * read ff, 42 and 01.
 */
#include "phone/UsbPhonePresence.h"

#include <fstream>
#include <string>

namespace tessel {
namespace {

// Reads the first whitespace-separated word; a missing or unreadable file gives an empty string,
// which matches nothing.
std::string ReadWord(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string word;
    stream >> word;
    return word;
}

}  // namespace

bool UsbDebugInterfacePresent(const std::filesystem::path& sysRoot) {
    std::error_code error;
    const auto devices = sysRoot / "bus" / "usb" / "devices";
    // The error_code forms end the loop quietly on a missing directory or a failed step, giving
    // false instead of throwing.
    for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end; it.increment(error)) {
        // Interfaces are named "bus-port:config.interface"; devices have no colon.
        if (it->path().filename().string().find(':') == std::string::npos) continue;
        if (ReadWord(it->path() / "bInterfaceClass") == "ff" && ReadWord(it->path() / "bInterfaceSubClass") == "42" &&
            ReadWord(it->path() / "bInterfaceProtocol") == "01")
            return true;
    }
    return false;
}

}  // namespace tessel
