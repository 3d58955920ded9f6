// D3DX81ab.dll: the stress program's meshes, shaders and processor load (see D3DX81ab.h).
#include "D3DX81ab.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

// The normal is carried through `model` with w = 0, so the model's translation does not move it.
// The fragment stage normalises it again, because the model's scaling and the interpolation can
// change its length.
const char* const kLitVertex = R"(
attribute vec3 position;
attribute vec3 normal;
attribute vec2 texcoord;
uniform mat4 modelViewProjection;
uniform mat4 model;
varying vec3 worldNormal;
varying vec3 worldPosition;
varying vec2 pictureCoord;
void main() {
    worldNormal = (model * vec4(normal, 0.0)).xyz;
    worldPosition = (model * vec4(position, 1.0)).xyz;
    pictureCoord = texcoord;
    gl_Position = modelViewProjection * vec4(position, 1.0);
}
)";

// The rippled sheen costs up to 16 octaves of trigonometry per pixel: the work that heats the
// graphics processor, on top of the texture reads and the lighting. The frequency grows slowly
// enough that the last octave's arguments stay where sin and cos are exact on every renderer
// (Mesa's software renderer gives NaN, a black pixel, far out).
const char* const kLitFragment = R"(
precision mediump float;
varying vec3 worldNormal;
varying vec3 worldPosition;
varying vec2 pictureCoord;
uniform vec3 eye;
uniform vec3 lightPosition;
uniform vec3 lightColour;
uniform vec3 tint;
uniform sampler2D picture;
uniform float detail;
void main() {
    vec3 n = normalize(worldNormal);
    vec3 v = normalize(eye - worldPosition);
    vec3 l = normalize(lightPosition - worldPosition);
    vec3 h = normalize(l + v);
    float diffuse = max(dot(n, l), 0.0);
    float specular = pow(max(dot(n, h), 0.0), 48.0);
    float ripple = 0.0;
    float frequency = 6.0;
    for (int octave = 0; octave < 16; ++octave) {
        if (float(octave) >= detail) break;
        ripple += sin(worldPosition.x * frequency + worldPosition.y * frequency * 0.7) *
                  cos(worldPosition.z * frequency) / frequency;
        frequency *= 1.3;
    }
    vec3 base = texture2D(picture, pictureCoord).rgb * tint;
    vec3 colour = base * (0.3 + 0.8 * diffuse) * (0.92 + 0.5 * ripple) + lightColour * specular;
    gl_FragColor = vec4(colour, 1.0);
}
)";

// Maps the corner attribute from −1…1 to texture coordinates 0…1. It places the square at
// `centre`, with half-extent `size`, directly in clip space with z = 0.
const char* const kFlareVertex = R"(
attribute vec2 corner;
uniform vec2 centre;
uniform vec2 size;
varying vec2 flareCoord;
void main() {
    flareCoord = corner * 0.5 + 0.5;
    gl_Position = vec4(centre + corner * size, 0.0, 1.0);
}
)";

// The flare texture's colour is tinted by colour.rgb and its alpha is scaled by colour.a. How the
// flare is added onto the frame depends on the blend state the caller sets.
const char* const kFlareFragment = R"(
precision mediump float;
varying vec2 flareCoord;
uniform sampler2D flare;
uniform vec4 colour;
void main() {
    vec4 light = texture2D(flare, flareCoord);
    gl_FragColor = vec4(light.rgb * colour.rgb, light.a * colour.a);
}
)";

// This is also the vertex limit for a torus: (rings + 1) × (sides + 1) must not exceed 65536, so
// that the highest index, 65535, still fits in uint16_t.
constexpr int kMaxVertices = 65536;  // 16-bit indices

// Writes one vertex in the D3DX81_VERTEX_FLOATS layout: position, normal, then u and v. `out` must
// have room for 8 floats.
void PutVertex(float* out, const std::array<float, 3>& position, const std::array<float, 3>& normal, float u, float v) {
    out[0] = position[0];
    out[1] = position[1];
    out[2] = position[2];
    out[3] = normal[0];
    out[4] = normal[1];
    out[5] = normal[2];
    out[6] = u;
    out[7] = v;
}

}  // namespace

// Returns pointers to the static strings above, so the text stays valid while the library is
// loaded and the caller must not free it.
extern "C" const char* D3DX81_ShaderSource(int shader) {
    switch (shader) {
        case D3DX81_LIT_VERTEX:
            return kLitVertex;
        case D3DX81_LIT_FRAGMENT:
            return kLitFragment;
        case D3DX81_FLARE_VERTEX:
            return kFlareVertex;
        case D3DX81_FLARE_FRAGMENT:
            return kFlareFragment;
        default:
            return nullptr;
    }
}

extern "C" int D3DX81_TorusSize(int rings, int sides, int* vertexCount, int* indexCount) {
    // Each argument is checked against kMaxVertices on its own first. This keeps rings + 1 and
    // sides + 1 from overflowing int before the product is taken in long long.
    if (rings < 3 || sides < 3 || rings > kMaxVertices || sides > kMaxVertices) return 0;
    // One extra row and column: the seam carries the texture's edge on both sides.
    const long long vertices = static_cast<long long>(rings + 1) * (sides + 1);
    // For example, 255 × 255 segments give 256 × 256 = 65536 vertices, which is accepted; 256 ×
    // 255 segments give 257 × 256 = 65792, which is refused.
    if (vertices > kMaxVertices) return 0;
    if (vertexCount != nullptr) *vertexCount = static_cast<int>(vertices);
    // Once the vertex bound holds, rings × sides is below 65536, so the index count of at most 6 ×
    // 65535 also fits in int.
    if (indexCount != nullptr) *indexCount = rings * sides * 6;
    return 1;
}

extern "C" int D3DX81_BuildTorus(float major, float minor, int rings, int sides, float* vertices, int vertexCapacity,
                                 uint16_t* indices, int indexCapacity) {
    int vertexCount = 0;
    int indexCount = 0;
    // The segments are checked by the same function callers use to size their buffers. A buffer
    // sized from D3DX81_TorusSize therefore passes the capacity check below.
    if (D3DX81_TorusSize(rings, sides, &vertexCount, &indexCount) == 0) return 0;
    // Vertex capacity is counted in floats, hence the 8 floats per vertex; index capacity is
    // counted in indices. On refusal nothing is written.
    if (vertices == nullptr || indices == nullptr || vertexCapacity < vertexCount * D3DX81_VERTEX_FLOATS ||
        indexCapacity < indexCount) {
        return 0;
    }
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    float* out = vertices;
    // The bounds are inclusive, so the last ring and the last side repeat the first positions with
    // a texture coordinate of 1 instead of 0. Here u and v are angles; the texture coordinates are
    // computed separately below.
    for (int ring = 0; ring <= rings; ++ring) {
        const float u = kTurn * static_cast<float>(ring) / static_cast<float>(rings);
        for (int side = 0; side <= sides; ++side) {
            const float v = kTurn * static_cast<float>(side) / static_cast<float>(sides);
            // The normal points from the tube's centre circle out to the surface. Its length is 1
            // because cos²v·(cos²u + sin²u) + sin²v = 1.
            const std::array<float, 3> normal{std::cos(u) * std::cos(v), std::sin(u) * std::cos(v), std::sin(v)};
            // The position is the point at angle u on the centre circle of radius `major`, moved
            // `minor` along the normal, so z = minor · sin v.
            const std::array<float, 3> position{std::cos(u) * major + minor * normal[0],
                                                std::sin(u) * major + minor * normal[1], minor * normal[2]};
            // The texture coordinates are the ring and side fractions, so the picture wraps once
            // each way: ring 3 of 12 gets u = 0.25.
            PutVertex(out, position, normal, static_cast<float>(ring) / static_cast<float>(rings),
                      static_cast<float>(side) / static_cast<float>(sides));
            out += D3DX81_VERTEX_FLOATS;
        }
    }
    uint16_t* index = indices;
    for (int ring = 0; ring < rings; ++ring) {
        for (int side = 0; side < sides; ++side) {
            // Along the ring, then along the tube: counter-clockwise seen from outside.
            const auto a = static_cast<uint16_t>(ring * (sides + 1) + side);
            // Vertices are laid out ring by ring with sides + 1 per ring, so b is the same side on
            // the next ring. With sides = 4, ring 0 side 1 gives a = 1, b = 6, a1 = 2, b1 = 7.
            const auto b = static_cast<uint16_t>((ring + 1) * (sides + 1) + side);
            const auto a1 = static_cast<uint16_t>(a + 1);
            const auto b1 = static_cast<uint16_t>(b + 1);
            // Each quad becomes two triangles, (a, b, a1) and (a1, b, b1), which share the edge
            // from b to a1.
            const uint16_t quad[] = {a, b, a1, a1, b, b1};
            for (const uint16_t i : quad) *index++ = i;
        }
    }
    return 1;
}

extern "C" int D3DX81_BuildCube(float* vertices, int vertexCapacity, uint16_t* indices, int indexCapacity) {
    // The cube's sizes are fixed at 24 vertices of 8 floats (192 floats) and 36 indices. Smaller
    // buffers are refused before anything is written.
    if (vertices == nullptr || indices == nullptr || vertexCapacity < 24 * D3DX81_VERTEX_FLOATS || indexCapacity < 36) {
        return 0;
    }
    // Per face: the outward normal and two edges whose cross product is the normal, "up" last, so
    // every face's corners run counter-clockwise seen from outside and its picture stands upright.
    struct Face {
        std::array<float, 3> normal, right, up;
    };
    static constexpr Face kFaces[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    // The corners run bottom-left, bottom-right, top-right, top-left in each face's right/up
    // frame, which is the counter-clockwise order the face table is built for.
    static constexpr float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    float* out = vertices;
    uint16_t* index = indices;
    for (int face = 0; face < 6; ++face) {
        const Face& f = kFaces[face];
        for (const auto& corner : kCorners) {
            std::array<float, 3> position{};
            for (std::size_t axis = 0; axis < 3; ++axis) {
                // Each corner is the face centre (the normal, at distance 1 from the origin) plus
                // ±1 along right and up, which gives edge 2: the first face's first corner is (−1,
                // −1, 1).
                position[axis] = f.normal[axis] + corner[0] * f.right[axis] + corner[1] * f.up[axis];
            }
            // Pictures are uploaded top row first: v = 0 is the top edge.
            PutVertex(out, position, f.normal, (corner[0] + 1.0f) / 2.0f, (1.0f - corner[1]) / 2.0f);
            out += D3DX81_VERTEX_FLOATS;
        }
        // There are four vertices per face, so face 2's indices start at vertex 8, and the 24
        // vertices in all stay far below the 16-bit limit.
        const auto first = static_cast<uint16_t>(face * 4);
        // Two triangles per face, (0, 1, 2) and (0, 2, 3), over the four corners in the order they
        // were written.
        const uint16_t quad[] = {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
                                 first, static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3)};
        for (const uint16_t i : quad) *index++ = i;
    }
    return 1;
}

extern "C" uint64_t D3DX81_ProcessorLoad(uint64_t rounds, uint64_t seed) {
    // The seed is mixed into the generator state with wrapping multiplication; seed 0 starts at
    // state 1.
    uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    // Wrapping arithmetic can make the sum 0 for some seed, and this check catches that case.
    if (state == 0) state = 1;  // xorshift never leaves 0
    uint64_t result = seed;
    for (uint64_t round = 0; round < rounds; ++round) {
        // The shifts 13, 7 and 17 form one step of a 64-bit xorshift generator.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // A point near the Mandelbrot set's edge, where orbits run long before they escape.
        const double x0 = -0.75 + static_cast<double>(state & 0xFFFF) / 65536.0 * 0.1;
        const double y0 = 0.1 + static_cast<double>((state >> 16) & 0xFFFF) / 65536.0 * 0.1;
        double x = 0.0;
        double y = 0.0;
        int steps = 0;
        // The loop runs at most 64 iterations and stops once |z|² exceeds 4. Because z starts at
        // 0, steps ends between 1 and 64, depending on the point.
        for (; steps < 64 && x * x + y * y <= 4.0; ++steps) {
            const double next = x * x - y * y + x0;
            y = 2.0 * x * y + y0;
            x = next;
        }
        // The polynomial is evaluated in Horner form. Scaled by 1024 and truncated toward zero,
        // its value brings the floating-point work into the integer result.
        const double polynomial = (((1.5 * x0 + 0.3) * x0 - 0.7) * x0 + 0.2) * x0 + 1.1;
        const auto scaled = static_cast<int64_t>(polynomial * 1024.0);
        // Each round folds together the previous result, the step count, the state and the scaled
        // polynomial with wrapping unsigned arithmetic, and a negative `scaled` wraps as well.
        // Skipping any round would change the result.
        result =
            (result * 6364136223846793005ULL + static_cast<uint64_t>(steps)) ^ (state + static_cast<uint64_t>(scaled));
    }
    // With rounds = 0 the seed is returned unchanged.
    return result;
}
