#pragma once
/// The graphics devices OpenCL knows, through the system's OpenCL loader ("libOpenCL.so.1", the
/// stand-in for OpenCL.dll), loaded at run time: a machine without OpenCL simply has none.
#include <cstdint>
#include <optional>
#include <string>

namespace tessel::platform {

struct OpenClGpu {
    std::string name;
    std::uint64_t globalMemoryBytes = 0;
};

/// The last GPU-type device of every platform, as the hardware report names it; nothing without
/// an OpenCL loader, a platform or a GPU device.
std::optional<OpenClGpu> FindOpenClGpu();

}  // namespace tessel::platform
