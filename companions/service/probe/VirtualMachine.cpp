#include "probe/VirtualMachine.h"

#include "probe/TextFormat.h"

namespace tessel::probe {

namespace {

struct Signature {
    std::string_view text;
    std::string_view name;
};

// CPUID leaf 0x40000000 of each hypervisor; QEMU without KVM (TCG) has its own.
constexpr Signature kCpuidSignatures[] = {
    {"KVMKVMKVM", "KVM"},    {"VMwareVMware", "VMware"},     {"Microsoft Hv", "Hyper-V"},
    {"XenVMMXenVMM", "Xen"}, {"VBoxVBoxVBox", "VirtualBox"}, {"TCGTCGTCGTCG", "QEMU"},
};

// The firmware's system vendor or product as each hypervisor fills it in: the first word, without
// case ("VMware, Inc.", "innotek GmbH"; "Xen" but not "Xenon Systems").
constexpr Signature kFirmwareNames[] = {
    {"QEMU", "QEMU"}, {"KVM", "KVM"}, {"VMware", "VMware"}, {"innotek", "VirtualBox"}, {"VirtualBox", "VirtualBox"},
    {"Xen", "Xen"},
};

std::string FirmwareHypervisor(const DmiFacts& dmi) {
    for (const std::string* field : {&dmi.systemVendor, &dmi.productName}) {
        const std::string lower = ToLower(*field);
        for (const auto& known : kFirmwareNames) {
            if (!StartsWith(lower, ToLower(known.text))) continue;
            const char next = lower.size() > known.text.size() ? lower[known.text.size()] : ' ';
            if (next < 'a' || next > 'z') return std::string(known.name);
        }
    }
    // Hyper-V's firmware names Microsoft, as Microsoft's own computers do: only with its product.
    if (StartsWith(ToLower(dmi.systemVendor), "microsoft") && EqualsNoCase(dmi.productName, "Virtual Machine")) {
        return "Hyper-V";
    }
    return {};
}

}  // namespace

std::string HypervisorName(const HypervisorFacts& hypervisor, const DmiFacts& dmi) {
    if (!hypervisor.flagged) return {};
    if (EqualsNoCase(Trim(hypervisor.type), "xen")) return "Xen";
    if (std::string name = FirmwareHypervisor(dmi); !name.empty()) return name;
    for (const auto& known : kCpuidSignatures) {
        if (hypervisor.cpuidSignature == known.text) return std::string(known.name);
    }
    return {};
}

std::string VirtualMachineModel(const HypervisorFacts& hypervisor, const DmiFacts& dmi) {
    if (!hypervisor.flagged) return {};
    const std::string name = HypervisorName(hypervisor, dmi);
    return name.empty() ? "虚拟机" : name + " 虚拟机";
}

}  // namespace tessel::probe
