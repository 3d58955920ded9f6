/*
 * Checks the mapping from GPU names to family labels. NormalizeNvidiaGpuName and
 * NormalizeAtiGpuName match the name case-insensitively and return the label of the first matching
 * table row, or an empty string if none matches. The cases are ordered so that a name fitting two
 * rows shows which row wins. IsDirectX9Gpu combines the vendor with that family to decide DirectX
 * 9 support.
 */
#include <gtest/gtest.h>

#include "app/GpuNames.h"

namespace tessel {
namespace {

// One input name and its expected label. An empty label means no row matched.
struct Case {
    const char* name;
    const char* family;
};

TEST(GpuNames, NvidiaFamilyFollowsTheTableOrder) {
    const Case cases[] = {
        {"NVIDIA GeForce 8600M GT", "GeForce 8M"},  // the 8xxxM row comes before geforce.*8xxx
        {"NVIDIA GEFORCE 9600M GT", "GeForce 9M"},  // the name is lower-cased first
        {"NVIDIA Quadro FX 570M", "Quadro NVS M"},
        {"NVIDIA Quadro FX 3700", "Quadro NVS"},
        {"NVIDIA GeForce Go 6150", "GeForce Go6"},  // before geforce.*6xxx
        {"NVIDIA GeForce Go 7900 GS", "GeForce Go7"},
        {"NVIDIA GeForce 6800 GT", "Geforce6"},
        {"NVIDIA GeForce 7600 GS", "Geforce7"},
        {"NVIDIA GeForce 8800 GTX", "Geforce8"},  // before the gtx row
        {"NVIDIA GeForce 9800 GT", "Geforce9"},
        {"NVIDIA GeForce GTX 280", "GTX200"},
        {"NVIDIA GeForce GTX 260M", "GTX200"},  // before the 1xxM row
        {"NVIDIA GeForce FX 5200", "Geforce FX5"},
        {"NVIDIA GeForce2 MX/MX 400", "Geforce2"},
        {"NVIDIA GeForce3 Ti 200", "Geforce3"},
        {"NVIDIA GeForce4 Ti 4200", "Geforce4"},
        {"NVIDIA GeForce GT 330M", "Geforce 1xxM"},
        {"NVIDIA GeForce G 105M", "Geforce 1xxM"},
        {"NVIDIA GeForce 210", "Geforce 1xx"},
        {"NVIDIA GeForce GTS 250", "Geforce 1xx"},
        {"NVIDIA RIVA TNT2", ""},
        {"", ""},
    };
    // The unknown RIVA name and the empty name both produce an empty label, not an error.
    for (const auto& c : cases) EXPECT_EQ(NormalizeNvidiaGpuName(c.name), c.family) << c.name;
}

TEST(GpuNames, AtiFamilyFirstMatchWins) {
    const Case cases[] = {
        {"ATI Radeon 9200 SE", "ATi Radeon 9200"},
        {"RADEON 7500", "ATi Radeon 9200"},                     // case-insensitive
        {"ATI Mobility Radeon 9000 IGP (RV250)", "ATi RV200"},  // the RV200 row is tried first
        {"ATI Rage 128 Pro", "ATi Rage"},
        {"ATI Radeon HD 4850", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeAtiGpuName(c.name), c.family) << c.name;
}

TEST(GpuNames, DirectX9ByVendorAndFamily) {
    struct Dx9Case {
        const char* name;
        bool directX9;
    };
    const Dx9Case cases[] = {
        {"NVIDIA GeForce FX 5200", false},
        {"NVIDIA GeForce4 MX 440", false},
        {"NVIDIA GeForce2 MX", false},
        {"NVIDIA GeForce 8600M GT", true},
        {"NVIDIA RIVA TNT2", true},  // an unknown NVIDIA family is not one of the old ones
        {"ATI Radeon 9200", false},
        {"ATI Rage 128", false},
        {"ATI Radeon HD 4850", true},
        {"Intel(R) HD Graphics 4000", true},
        {"Matrox G400", false},
        {"VMware SVGA 3D", false},
    };
    // For NVIDIA and ATI, the listed old families give false and unmatched names give true. Among
    // the other vendors, Intel counts as DirectX 9 while Matrox and VMware do not.
    for (const auto& c : cases) EXPECT_EQ(IsDirectX9Gpu(c.name), c.directX9) << c.name;
}

}  // namespace
}  // namespace tessel
