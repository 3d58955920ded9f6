#pragma once
// Graphics-card families from adapter names, for the DirectX 9 test of the benchmark and the
// hardware pages.
#include <string>
#include <string_view>

namespace tessel {

/// The family of an old ATI adapter: "ATi RV200", "ATi Radeon 9200" or "ATi Rage"; empty for any
/// other name.
std::string NormalizeAtiGpuName(std::string_view name);

/// The family of an NVIDIA adapter ("GeForce 8M", "Quadro NVS M", "Geforce FX5", ...); empty when
/// no row of the table matches. Rows are tried in table order on the lower-cased name, so a
/// mobile row wins over the desktop row of the same series.
std::string NormalizeNvidiaGpuName(std::string_view name);

/// True for adapters that run DirectX 9: NVIDIA but not GeForce 2, 3, 4 or FX 5; ATI newer than
/// the families NormalizeAtiGpuName knows; any Intel adapter.
bool IsDirectX9Gpu(std::string_view name);

}  // namespace tessel
