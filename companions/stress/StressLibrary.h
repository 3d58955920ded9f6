#pragma once
// The helper library "D3DX81ab.dll" as Display3D.exe uses it: opened from the program folder with
// every function looked up at once, so a missing or foreign library is reported before anything
// is shown, with the file it looked for.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SharedLibrary.h"

namespace tessel::stress {

inline constexpr std::string_view kHelperLibraryName = "D3DX81ab.dll";

/// A mesh in the library's layout: 8 floats per vertex, 16-bit triangle indices.
struct Mesh {
    std::vector<float> vertices;
    std::vector<std::uint16_t> indices;
};

class StressLibrary {
public:
    /// Opens `folder`/D3DX81ab.dll; null and a reason in `error` when it is missing, cannot be
    /// loaded or lacks one of its functions.
    static std::unique_ptr<StressLibrary> Open(const std::filesystem::path& folder, std::string& error);

    /// The source text of a shader (D3DX81_Shader); empty for an unknown one.
    std::string ShaderSource(int shader) const;
    /// The torus of the given radii and segments; empty when the library refuses the sizes.
    Mesh Torus(float major, float minor, int rings, int sides) const;
    Mesh Cube() const;
    /// One slice of processor load (D3DX81_ProcessorLoad).
    std::uint64_t ProcessorLoad(std::uint64_t rounds, std::uint64_t seed) const { return m_load(rounds, seed); }

private:
    using ShaderSourceFunction = const char*(int);
    using TorusSizeFunction = int(int, int, int*, int*);
    using BuildTorusFunction = int(float, float, int, int, float*, int, std::uint16_t*, int);
    using BuildCubeFunction = int(float*, int, std::uint16_t*, int);
    using ProcessorLoadFunction = std::uint64_t(std::uint64_t, std::uint64_t);

    explicit StressLibrary(std::unique_ptr<platform::SharedLibrary> library) : m_library(std::move(library)) {}

    std::unique_ptr<platform::SharedLibrary> m_library;
    ShaderSourceFunction* m_shaderSource = nullptr;
    TorusSizeFunction* m_torusSize = nullptr;
    BuildTorusFunction* m_buildTorus = nullptr;
    BuildCubeFunction* m_buildCube = nullptr;
    ProcessorLoadFunction* m_load = nullptr;
};

}  // namespace tessel::stress
