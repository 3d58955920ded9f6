/*
 * Checks how a virtual machine's model label is chosen from hypervisor and firmware evidence. The
 * first test calls VirtualMachineModel directly on hand-filled HypervisorFacts and DmiFacts. The
 * second runs end to end through DetectHardware on a temporary proc and sys tree. Together they
 * fix an order of precedence: the kernel's hypervisor type beats the firmware vendor and product,
 * which beat the processor's signature. Nothing counts unless the processor's hypervisor flag is
 * set. Readable firmware names replace the generic label entirely, while placeholder firmware
 * strings fall back to the label built from the signature.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ProbeTestSupport.h"
#include "probe/HardwareProbe.h"
#include "probe/VirtualMachine.h"

namespace tessel::probe {
namespace {

// Each row gives the inputs and the exact expected model. An empty expected model means no virtual
// machine is reported at all, as in the last row where the flag is clear.
TEST(VirtualMachine, ModelFromTheHypervisorsSigns) {
    struct Case {
        // This is the processor's hypervisor flag; when it is false, the last row shows that every
        // other field is ignored.
        bool flagged;
        const char* type;  // /sys/hypervisor/type
        const char* systemVendor;
        const char* productName;
        // This is the processor's hypervisor signature. An unrecognised or empty one still yields
        // the bare generic label as long as the flag is set.
        const char* signature;
        const char* model;
    };
    const Case cases[] = {
        {true, "", "", "", "KVMKVMKVM", "KVM 虚拟机"},
        {true, "", "", "", "VMwareVMware", "VMware 虚拟机"},
        {true, "", "", "", "Microsoft Hv", "Hyper-V 虚拟机"},
        {true, "", "", "", "XenVMMXenVMM", "Xen 虚拟机"},
        {true, "", "", "", "VBoxVBoxVBox", "VirtualBox 虚拟机"},
        {true, "", "", "", "TCGTCGTCGTCG", "QEMU 虚拟机"},
        {true, "", "", "", "bhyve bhyve ", "虚拟机"},  // a hypervisor of no known name
        {true, "", "", "", "", "虚拟机"},
        // The kernel's word comes first, then the firmware's, then the processor's.
        {true, "xen", "", "", "KVMKVMKVM", "Xen 虚拟机"},
        {true, "", "QEMU", "", "KVMKVMKVM", "QEMU 虚拟机"},
        {true, "", "innotek GmbH", "", "", "VirtualBox 虚拟机"},
        {true, "", "VMware, Inc.", "", "", "VMware 虚拟机"},
        {true, "", "Xenon Systems", "", "KVMKVMKVM", "KVM 虚拟机"},  // a maker's name, not Xen's
        {true, "", "", "KVM", "", "KVM 虚拟机"},
        {true, "", "Microsoft Corporation", "Virtual Machine", "", "Hyper-V 虚拟机"},
        // Microsoft also makes real computers: its name alone is no hypervisor.
        {true, "", "Microsoft Corporation", "Surface Laptop 4", "", "虚拟机"},
        // Without the processor's hypervisor flag nothing else counts.
        {false, "xen", "QEMU", "", "KVMKVMKVM", ""},
    };
    // The facts are rebuilt for each row, so no field carries over from the previous one. The
    // failure message prints all four inputs so the failing row can be identified.
    for (const auto& c : cases) {
        HypervisorFacts hypervisor;
        hypervisor.flagged = c.flagged;
        hypervisor.type = c.type;
        hypervisor.cpuidSignature = c.signature;
        DmiFacts dmi;
        dmi.systemVendor = c.systemVendor;
        dmi.productName = c.productName;
        EXPECT_EQ(VirtualMachineModel(hypervisor, dmi), c.model)
            << c.type << " / " << c.systemVendor << " / " << c.productName << " / " << c.signature;
    }
}

// A virtual machine's tree made on the spot: a processor with the hypervisor flag, and the DMI
// fields given (none: no /sys/class/dmi/id at all).
SysRoot VirtualMachineTree(const tessel::test::TempDir& dir, const std::map<std::string, std::string>& dmi,
                           const std::string& hypervisorType = "") {
    // The cpuinfo always carries the hypervisor flag, so every tree built here counts as a virtual
    // machine. Only the DMI and hypervisor-type files vary between trees.
    const auto root = dir.Path();
    test::Put(root / "proc/cpuinfo",
              "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) Processor\n"
              "flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep hypervisor lahf_lm\n\n");
    // Each DMI field becomes one file ending in a newline, and the expected models have no
    // newline, so the reader has to trim it. An empty map leaves the dmi directory uncreated.
    for (const auto& [field, value] : dmi) test::Put(root / "sys/class/dmi/id" / field, value + "\n");
    // An empty type writes no file at all, rather than an empty file.
    if (!hypervisorType.empty()) test::Put(root / "sys/hypervisor/type", hypervisorType + "\n");
    return SysRoot(root.string());
}

// DetectHardware always receives the KVMKVMKVM signature here. Any row whose firmware offers
// nothing usable therefore ends with the KVM label, while rows with real vendor and product
// strings show those two joined by a space.
TEST(VirtualMachine, FirmwareThatNamesTheMachineWins) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> dmi;
        const char* hypervisorType;
        const char* model;
    };
    // In the fifth row the placeholder product name is skipped, and the board vendor and board
    // name are used instead.
    const Case cases[] = {
        {"no firmware tables", {}, "", "KVM 虚拟机"},
        {"QEMU's own firmware",
         {{"sys_vendor", "QEMU"}, {"product_name", "Standard PC (Q35 + ICH9, 2009)"}},
         "",
         "QEMU Standard PC (Q35 + ICH9, 2009)"},
        {"a cloud's firmware", {{"sys_vendor", "Red Hat"}, {"product_name", "KVM"}}, "", "Red Hat KVM"},
        {"placeholders only",
         {{"sys_vendor", "To Be Filled By O.E.M."},
          {"product_name", "To Be Filled By O.E.M."},
          {"board_vendor", "Default string"},
          {"board_name", "Default string"}},
         "",
         "KVM 虚拟机"},
        {"placeholders and a board",
         {{"product_name", "System Product Name"},
          {"board_name", "440BX Desktop Reference Platform"},
          {"board_vendor", "Intel Corporation"}},
         "",
         "Intel Corporation 440BX Desktop Reference Platform"},
        {"a Xen guest", {}, "xen", "Xen 虚拟机"},
    };
    for (const auto& c : cases) {
        // A fresh directory per row keeps one row's DMI files out of the next row's tree.
        tessel::test::TempDir dir;
        const SysRoot root = VirtualMachineTree(dir, c.dmi, c.hypervisorType);
        // The second argument supplies the processor's hypervisor signature directly. Text()
        // renders the chosen model for comparison.
        EXPECT_EQ(DetectHardware(root, "KVMKVMKVM").summary.computerModel.Text(), c.model) << c.what;
    }
}

}  // namespace
}  // namespace tessel::probe
