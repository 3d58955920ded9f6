/*
 * Loads the helper library from a folder and wraps its five exported functions. Open checks that
 * the file exists, loads it, then looks up each function by name and fails with a message if any
 * lookup comes back empty, so a returned library has all five set. Torus and Cube size the
 * buffers, call the library's builders and return an empty Mesh when the library refuses.
 */
#include "StressLibrary.h"

#include <system_error>

#include "D3DX81ab.h"

namespace tessel::stress {

std::unique_ptr<StressLibrary> StressLibrary::Open(const std::filesystem::path& folder, std::string& error) {
    const std::filesystem::path path = folder / std::string(kHelperLibraryName);
    std::error_code missing;
    // The error_code overload keeps a filesystem error from throwing; such an error is reported
    // the same way as a missing file.
    if (!std::filesystem::is_regular_file(path, missing)) {
        error = "cannot find " + path.string();
        return nullptr;
    }
    std::string reason;
    auto shared = platform::SharedLibrary::Open(path, &reason);
    if (!shared) {
        error = "cannot load " + path.string() + ": " + reason;
        return nullptr;
    }
    std::unique_ptr<StressLibrary> library(new StressLibrary(std::move(shared)));
    // The lookups go through the handle the object now owns in m_library, the same handle the
    // function pointers are taken from.
    const platform::SharedLibrary& from = *library->m_library;
    library->m_shaderSource = from.Lookup<ShaderSourceFunction>("D3DX81_ShaderSource");
    library->m_torusSize = from.Lookup<TorusSizeFunction>("D3DX81_TorusSize");
    library->m_buildTorus = from.Lookup<BuildTorusFunction>("D3DX81_BuildTorus");
    library->m_buildCube = from.Lookup<BuildCubeFunction>("D3DX81_BuildCube");
    library->m_load = from.Lookup<ProcessorLoadFunction>("D3DX81_ProcessorLoad");
    if (!library->m_shaderSource || !library->m_torusSize || !library->m_buildTorus || !library->m_buildCube ||
        !library->m_load) {
        error = path.string() + " is not the stress program's helper library (a function is missing)";
        return nullptr;
    }
    return library;
}

std::string StressLibrary::ShaderSource(int shader) const {
    const char* text = m_shaderSource(shader);
    // A null from the library, which means an unknown shader number, becomes an empty string.
    return text != nullptr ? std::string(text) : std::string();
}

Mesh StressLibrary::Torus(float major, float minor, int rings, int sides) const {
    int vertexCount = 0;
    int indexCount = 0;
    // The size call both checks the segments and gives the buffer sizes. A refusal returns an
    // empty Mesh without calling the builder.
    if (m_torusSize(rings, sides, &vertexCount, &indexCount) == 0) return {};
    Mesh mesh;
    mesh.vertices.resize(static_cast<std::size_t>(vertexCount) * D3DX81_VERTEX_FLOATS);
    mesh.indices.resize(static_cast<std::size_t>(indexCount));
    if (m_buildTorus(major, minor, rings, sides, mesh.vertices.data(), static_cast<int>(mesh.vertices.size()),
                     mesh.indices.data(), static_cast<int>(mesh.indices.size())) == 0) {
        return {};
    }
    return mesh;
}

Mesh StressLibrary::Cube() const {
    Mesh mesh;
    // 24 vertices × 8 floats = 192 floats, exactly the amount D3DX81_BuildCube requires.
    mesh.vertices.resize(std::size_t{24} * D3DX81_VERTEX_FLOATS);
    mesh.indices.resize(36);
    if (m_buildCube(mesh.vertices.data(), static_cast<int>(mesh.vertices.size()), mesh.indices.data(),
                    static_cast<int>(mesh.indices.size())) == 0) {
        return {};
    }
    return mesh;
}

}  // namespace tessel::stress
