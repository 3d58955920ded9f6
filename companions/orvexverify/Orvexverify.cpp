// Orvexverify.dll: the machine identifier.
//
// GetCIDA fills a 33-byte buffer with 32 upper-case hexadecimal characters and a terminating zero,
// and returns non-zero. The identifier is a keyed hash (HMAC-SHA-256) of the systemd machine
// identifier, as systemd recommends for identifiers an application hands out: stable across runs
// and reboots, the same for no other application, and revealing nothing of the machine identifier.
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

std::string ReadMachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        if (in && std::getline(in, id) && id.size() >= 16) return id;
    }
    return {};
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int GetCIDA(char* buffer) {
    if (buffer == nullptr) return 0;
    const std::string machineId = ReadMachineId();
    if (machineId.empty()) return 0;
    // The application's own key keeps this identifier apart from other applications' ones.
    static constexpr char kApplicationKey[] = "Tessel machine identifier";
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), kApplicationKey, static_cast<int>(sizeof kApplicationKey - 1),
             reinterpret_cast<const unsigned char*>(machineId.data()), machineId.size(), digest.data(),
             &length) == nullptr ||
        length < 16) {
        return 0;
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        buffer[2 * i] = kHex[digest[static_cast<std::size_t>(i)] >> 4];
        buffer[2 * i + 1] = kHex[digest[static_cast<std::size_t>(i)] & 0x0F];
    }
    buffer[32] = '\0';
    return 1;
}
