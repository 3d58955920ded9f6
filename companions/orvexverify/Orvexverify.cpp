// Orvexverify.dll: the machine identifier.
//
// GetCIDA fills a 33-byte buffer with 32 upper-case hexadecimal characters and a terminating zero,
// and returns non-zero. The identifier is derived one way from the systemd machine identifier, so
// it is stable across runs and reboots but reveals nothing of the machine identifier itself.
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <openssl/evp.h>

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
    // A fixed prefix keeps this identifier apart from other hashes of the same machine id.
    const std::string input = "Tessel machine identifier\n" + machineId;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length < 16) {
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
