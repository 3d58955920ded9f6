#pragma once
// Whether the machine is a virtual one, and whose: the processor's hypervisor flag, the kernel's
// /sys/hypervisor, the firmware's identity and the hypervisor's CPUID signature.
#include <string>
#include <string_view>

#include "probe/Dmi.h"

namespace tessel::probe {

/// What the machine says of a hypervisor beneath it.
struct HypervisorFacts {
    bool flagged = false;        // /proc/cpuinfo flag "hypervisor"
    std::string type;            // /sys/hypervisor/type ("xen")
    std::string cpuidSignature;  // CPUID leaf 0x40000000 ("KVMKVMKVM"), see Cpuid.h
};

/// The hypervisor as people name it: "KVM", "VMware", "VirtualBox", "Hyper-V", "Xen" or "QEMU";
/// "" when it is unknown or the processor reports none. Asked in order: /sys/hypervisor/type, the
/// firmware's system vendor and product, the CPUID signature.
std::string HypervisorName(const HypervisorFacts& hypervisor, const DmiFacts& dmi);

/// The computer model of a virtual machine whose firmware names no model: "KVM 虚拟机", or
/// "虚拟机" when the hypervisor is unknown; "" when the processor reports no hypervisor.
std::string VirtualMachineModel(const HypervisorFacts& hypervisor, const DmiFacts& dmi);

}  // namespace tessel::probe
