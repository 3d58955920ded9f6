#pragma once
// The one question the probe asks the processor itself rather than the kernel's files: which
// hypervisor, if any, runs the machine.
#include <string>

namespace tessel::probe {

/// The hypervisor's signature, CPUID leaf 0x40000000 ("KVMKVMKVM", "VMwareVMware",
/// "Microsoft Hv"), without its zero padding; "" when the processor reports no hypervisor (CPUID
/// leaf 1, ECX bit 31) and on processors without CPUID.
std::string ReadHypervisorSignature();

}  // namespace tessel::probe
