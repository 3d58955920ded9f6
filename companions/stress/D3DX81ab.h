#pragma once
// D3DX81ab.dll: the stress program's own helper library. It makes what "Display3D.exe" puts on the
// graphics processor and on the processors: the scene's meshes and shaders, and the processor load
// kernel. Display3D.exe opens it from its own folder and refuses to run without it.
//
// Meshes are written into caller buffers as interleaved vertices of 8 floats (position x y z,
// normal x y z, texture u v; the normal has length 1) and 16-bit triangle indices, counter-clockwise
// seen from outside. Every function may be called from any thread; none keeps state.

#include <stdint.h>  // NOLINT(modernize-deprecated-headers): C callers read this header too

#ifdef __cplusplus
extern "C" {
#endif

/// Floats per vertex of every mesh.
#define D3DX81_VERTEX_FLOATS 8

/// The shaders of the scene (OpenGL ES 2.0 / GLSL ES 1.00).
enum D3DX81_Shader {
    /// The lit, textured objects. Attributes "position", "normal", "texcoord"; uniforms
    /// "modelViewProjection", "model" (mat4), "eye", "lightPosition", "lightColour", "tint" (vec3),
    /// "picture" (sampler2D), "detail" (float: octaves of surface pattern, 0–16).
    D3DX81_LIT_VERTEX = 0,
    D3DX81_LIT_FRAGMENT = 1,
    /// The flares: screen-space squares added onto the frame. Attribute "corner" (vec2, −1…1);
    /// uniforms "centre" (vec2, clip space), "size" (vec2), "flare" (sampler2D), "colour" (vec4).
    D3DX81_FLARE_VERTEX = 2,
    D3DX81_FLARE_FRAGMENT = 3
};

/// The source text of `shader`; NULL for an unknown one. The text belongs to the library.
__attribute__((visibility("default"))) const char* D3DX81_ShaderSource(int shader);

/// The vertex and index counts of a torus of `rings` × `sides` segments; 0 (and nothing written)
/// when the segments are below 3 or the vertices would not fit 16-bit indices.
__attribute__((visibility("default"))) int D3DX81_TorusSize(int rings, int sides, int* vertexCount, int* indexCount);

/// Writes the torus of radii `major` and `minor` around the z axis into the buffers (capacities in
/// floats and indices). The texture wraps once around the ring and once around the tube. 1 on
/// success; 0 when the sizes are refused as by D3DX81_TorusSize or a buffer is too small.
__attribute__((visibility("default"))) int D3DX81_BuildTorus(float major, float minor, int rings, int sides,
                                                             float* vertices, int vertexCapacity, uint16_t* indices,
                                                             int indexCapacity);

/// The cube of edge 2 centred on the origin: 24 vertices (4 per face, each face's texture whole and
/// upright), 36 indices. 1 on success; 0 when a buffer is too small.
__attribute__((visibility("default"))) int D3DX81_BuildCube(float* vertices, int vertexCapacity, uint16_t* indices,
                                                            int indexCapacity);

/// One slice of processor load: `rounds` rounds of floating-point (a Mandelbrot orbit and a
/// polynomial) and integer work (a xorshift generator and multiplications) seeded by `seed`. The
/// result depends on every round, so no compiler can drop the work; the same arguments always give
/// the same result.
__attribute__((visibility("default"))) uint64_t D3DX81_ProcessorLoad(uint64_t rounds, uint64_t seed);

#ifdef __cplusplus
}
#endif
