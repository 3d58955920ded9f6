#include "probe/Cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

#include <cstring>
#endif

namespace tessel::probe {

std::string ReadHypervisorSignature() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    // Without the hypervisor bit, leaf 0x40000000 answers with whatever the processor keeps there.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & (1u << 31)) == 0) return {};
    __cpuid(0x40000000, eax, ebx, ecx, edx);
    char bytes[12];
    std::memcpy(bytes, &ebx, 4);
    std::memcpy(bytes + 4, &ecx, 4);
    std::memcpy(bytes + 8, &edx, 4);
    std::string signature(bytes, sizeof(bytes));
    signature.erase(signature.find_last_not_of('\0') + 1);  // "KVMKVMKVM" is padded with zero bytes
    return signature;
#else
    return {};
#endif
}

}  // namespace tessel::probe
