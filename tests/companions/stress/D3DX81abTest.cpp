// The helper library as Display3D.exe opens it: its meshes, shaders and load kernel.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>

#include "D3DX81ab.h"
#include "StressLibrary.h"
#include "support/TestSupport.h"

namespace tessel::stress {
namespace {

// Opens the stress library from the build directory once, on the first call, and keeps it for the
// rest of the process. If the open fails, EXPECT_TRUE records the loader's error text in the test
// that triggered it.
const StressLibrary& Library() {
    static const std::unique_ptr<StressLibrary> library = [] {
        std::string error;
        auto opened = StressLibrary::Open(TESSEL_PROGRAM_BUILD_DIR, error);
        EXPECT_TRUE(opened) << error;
        return opened;
    }();
    return *library;
}

// The exports looked up by name, as a C caller of the library sees them.
struct Exports {
    // Loads the DLL directly, apart from StressLibrary, so the tests can call the raw C entry
    // points with short buffers and out-of-range shader numbers.
    std::unique_ptr<platform::SharedLibrary> library =
        platform::SharedLibrary::Open(std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / "D3DX81ab.dll");
    // Each pointer takes its type from the header's declaration through decltype. The signature
    // spelled out in Lookup has to agree with that declaration.
    decltype(&D3DX81_ShaderSource) shaderSource = library->Lookup<const char*(int)>("D3DX81_ShaderSource");
    decltype(&D3DX81_TorusSize) torusSize = library->Lookup<int(int, int, int*, int*)>("D3DX81_TorusSize");
    decltype(&D3DX81_BuildTorus) buildTorus =
        library->Lookup<int(float, float, int, int, float*, int, std::uint16_t*, int)>("D3DX81_BuildTorus");
    decltype(&D3DX81_BuildCube) buildCube = library->Lookup<int(float*, int, std::uint16_t*, int)>("D3DX81_BuildCube");
};

// Builds one Exports per process on the first call, in the same way as Library().
const Exports& C() {
    static const Exports exports;
    return exports;
}

using Vector = std::array<float, 3>;

// Reads three consecutive floats of one vertex, where each vertex is D3DX81_VERTEX_FLOATS floats
// long. The tests use offset 0 for the position, offset 3 for the normal, and floats 6 and 7 for
// the texture coordinates.
Vector At(const Mesh& mesh, std::size_t vertex, std::size_t offset) {
    const float* v = &mesh.vertices[vertex * D3DX81_VERTEX_FLOATS + offset];
    return {v[0], v[1], v[2]};
}

Vector Minus(const Vector& a, const Vector& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// This is a right-handed cross product. With the edges b-a and c-a, it points to the side from
// which a, b, c appear counter-clockwise.
Vector Cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float Dot(const Vector& a, const Vector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Every triangle turns counter-clockwise seen from outside: its face normal points the way of
// its vertices' normals. A wrong winding shows the inside of the objects.
void ExpectOutwardWinding(const Mesh& mesh) {
    // The index list must hold whole triangles before it is walked three indices at a time.
    ASSERT_EQ(mesh.indices.size() % 3, 0U);
    const std::size_t vertexCount = mesh.vertices.size() / D3DX81_VERTEX_FLOATS;
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        const std::size_t a = mesh.indices[i];
        const std::size_t b = mesh.indices[i + 1];
        const std::size_t c = mesh.indices[i + 2];
        // The bounds check comes before any read, because At would otherwise read past the vertex
        // array.
        ASSERT_LT(std::max({a, b, c}), vertexCount) << "triangle " << i / 3;
        // Builds the face normal from the two edges leaving vertex a; only its sign relative to
        // the normal matters, not its length.
        const Vector face = Cross(Minus(At(mesh, b, 0), At(mesh, a, 0)), Minus(At(mesh, c, 0), At(mesh, a, 0)));
        // Only vertex a's normal is compared, and it stands for the whole triangle.
        const Vector normal = At(mesh, a, 3);
        // A positive dot product means the face normal and the vertex normal point to the same
        // side, which is outward winding.
        ASSERT_GT(Dot(face, normal), 0.0f) << "triangle " << i / 3 << " is wound inwards";
    }
}

// torusSize either returns 1 and writes both counts, or returns 0 and writes neither. The counts
// are (rings+1)*(sides+1) vertices and rings*sides*6 indices. For example, 64 x 32 gives 65*33 =
// 2145 vertices and 64*32*6 = 12288 indices.
TEST(D3DX81ab, TorusSizesAndRefusals) {
    struct Case {
        int rings, sides, vertices, indices;  // 0 vertices: refused
    };
    const Case cases[] = {
        {3, 3, 16, 54},         // the smallest
        {64, 32, 2145, 12288},  // the scene's
        {255, 255, 65536, 390150},
        {256, 255, 0, 0},  // 65 792 vertices do not fit 16-bit indices
        {2, 10, 0, 0},
        {10, 2, 0, 0},
        {-5, 10, 0, 0},
    };
    for (const Case& c : cases) {
        // The -1 sentinels reveal whether a refused call wrote anything.
        int vertices = -1;
        int indices = -1;
        const int accepted = C().torusSize(c.rings, c.sides, &vertices, &indices);
        // A row expecting zero vertices must be refused. That covers fewer than 3 rings or sides,
        // negative counts, and 256 x 255, whose 257*256 = 65792 vertices are too many for 16-bit
        // indices.
        EXPECT_EQ(accepted, c.vertices > 0 ? 1 : 0) << c.rings << " x " << c.sides;
        if (accepted) {
            EXPECT_EQ(vertices, c.vertices) << c.rings << " x " << c.sides;
            EXPECT_EQ(indices, c.indices) << c.rings << " x " << c.sides;
        } else {
            EXPECT_EQ(vertices, -1) << "nothing is written for a refused size";
        }
    }
}

TEST(D3DX81ab, TorusIsARingOfTubeAroundTheZAxis) {
    constexpr float kMajor = 0.7f;
    constexpr float kMinor = 0.28f;
    const Mesh torus = Library().Torus(kMajor, kMinor, 24, 12);
    // 24 rings by 12 sides give 25*13 vertices, one extra ring and one extra side beyond the
    // counts.
    ASSERT_EQ(torus.vertices.size(), 25U * 13U * D3DX81_VERTEX_FLOATS);
    for (std::size_t v = 0; v < torus.vertices.size() / D3DX81_VERTEX_FLOATS; ++v) {
        const Vector position = At(torus, v, 0);
        const Vector normal = At(torus, v, 3);
        EXPECT_NEAR(Dot(normal, normal), 1.0f, 1e-5f) << "vertex " << v;
        // The point lies at the tube's radius from the ring's centre line, in the normal's direction.
        const float ringAngle = std::atan2(position[1], position[0]);
        const Vector centre{kMajor * std::cos(ringAngle), kMajor * std::sin(ringAngle), 0.0f};
        const Vector offset = Minus(position, centre);
        // The position minus that centre must equal kMinor times the unit normal within 1e-5. This
        // checks both where the vertex lies and which way its normal points.
        for (std::size_t axis = 0; axis < 3; ++axis) EXPECT_NEAR(offset[axis], kMinor * normal[axis], 1e-5f);
        const float u = torus.vertices[v * D3DX81_VERTEX_FLOATS + 6];
        const float t = torus.vertices[v * D3DX81_VERTEX_FLOATS + 7];
        EXPECT_TRUE(u >= 0.0f && u <= 1.0f && t >= 0.0f && t <= 1.0f) << "vertex " << v;
    }
    ExpectOutwardWinding(torus);

    // A buffer one float or one index short is refused, not overrun.
    std::vector<float> vertices(std::size_t{25} * 13 * D3DX81_VERTEX_FLOATS);
    std::vector<std::uint16_t> indices(std::size_t{24} * 12 * 6);
    // A declared capacity one float short must return 0, even though the real buffer is full size.
    EXPECT_EQ(C().buildTorus(kMajor, kMinor, 24, 12, vertices.data(), static_cast<int>(vertices.size()) - 1,
                             indices.data(), static_cast<int>(indices.size())),
              0);
    EXPECT_EQ(C().buildTorus(kMajor, kMinor, 24, 12, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                             static_cast<int>(indices.size()) - 1),
              0);
    // With exact capacities the same call succeeds, which shows that the refusals above came from
    // the sizes alone.
    EXPECT_EQ(C().buildTorus(kMajor, kMinor, 24, 12, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                             static_cast<int>(indices.size())),
              1);
}

TEST(D3DX81ab, CubeFacesPointOutAndWearThePictureUpright) {
    const Mesh cube = Library().Cube();
    // The cube has four vertices on each of its six faces, giving 24, so each face carries its own
    // normal. Its 36 indices make two triangles per face.
    ASSERT_EQ(cube.vertices.size(), 24U * D3DX81_VERTEX_FLOATS);
    ASSERT_EQ(cube.indices.size(), 36U);
    ExpectOutwardWinding(cube);
    for (std::size_t v = 0; v < 24; ++v) {
        const Vector position = At(cube, v, 0);
        const Vector normal = At(cube, v, 3);
        // Each vertex is a corner of the cube, on the face its normal names.
        for (float coordinate : position) EXPECT_FLOAT_EQ(std::abs(coordinate), 1.0f);
        // With an axis-aligned unit normal, this dot product picks out the coordinate along that
        // normal. The result is 1 only on the face the normal names.
        EXPECT_FLOAT_EQ(Dot(position, normal), 1.0f);
        // On the side faces the picture's top row (v = 0) is at the top of the cube.
        if (normal[1] == 0.0f) {
            // Upper corners carry v = 0 and lower corners v = 1, which puts the picture's first
            // row at the top.
            EXPECT_FLOAT_EQ(cube.vertices[v * D3DX81_VERTEX_FLOATS + 7], position[1] > 0 ? 0.0f : 1.0f);
        }
    }
    float vertices[24 * D3DX81_VERTEX_FLOATS];
    std::uint16_t indices[36];
    // A buffer one float or one index short is refused, just as it is for the torus.
    EXPECT_EQ(C().buildCube(vertices, 24 * D3DX81_VERTEX_FLOATS - 1, indices, 36), 0);
    EXPECT_EQ(C().buildCube(vertices, 24 * D3DX81_VERTEX_FLOATS, indices, 35), 0);
}

TEST(D3DX81ab, ShadersOfTheSceneAndNoOthers) {
    struct Case {
        int shader;
        const char* uses;  // a name the scene looks up in it
    };
    // Each shader's source must contain a name the scene relies on, so a swapped or empty source
    // fails here.
    const Case cases[] = {{D3DX81_LIT_VERTEX, "modelViewProjection"},
                          {D3DX81_LIT_FRAGMENT, "uniform sampler2D picture"},
                          {D3DX81_FLARE_VERTEX, "attribute vec2 corner"},
                          {D3DX81_FLARE_FRAGMENT, "uniform sampler2D flare"}};
    for (const Case& c : cases) {
        EXPECT_NE(Library().ShaderSource(c.shader).find(c.uses), std::string::npos) << "shader " << c.shader;
    }
    // Shader numbers outside the scene's set, such as 4 and -1, return null instead of text.
    EXPECT_EQ(C().shaderSource(4), nullptr);
    EXPECT_EQ(C().shaderSource(-1), nullptr);
}

TEST(D3DX81ab, LoadKernelDependsOnEveryArgument) {
    // ProcessorLoad must be repeatable and must change when either the rounds or the seed change.
    // With zero rounds the seed comes back unchanged, which is 7 here.
    const std::uint64_t once = Library().ProcessorLoad(1000, 7);
    EXPECT_EQ(Library().ProcessorLoad(1000, 7), once) << "the same slice gives the same result";
    EXPECT_NE(Library().ProcessorLoad(1000, 8), once);
    EXPECT_NE(Library().ProcessorLoad(1001, 7), once);
    EXPECT_EQ(Library().ProcessorLoad(0, 7), 7U) << "no rounds, no work";
}

TEST(D3DX81ab, OpenSaysWhatIsWrong) {
    test::TempDir empty;
    std::string error;
    // An empty directory has no DLL, and the error text must name the missing file.
    EXPECT_FALSE(StressLibrary::Open(empty.Path(), error));
    EXPECT_NE(error.find("D3DX81ab.dll"), std::string::npos) << error;

    // Another library of ours under the helper's name lacks its functions.
    test::TempDir foreign;
    // Copies a different library from the build under the helper's name, so the file loads but the
    // function lookup fails.
    std::filesystem::copy_file(std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / "Orvexverify.dll",
                               foreign / "D3DX81ab.dll");
    error.clear();
    EXPECT_FALSE(StressLibrary::Open(foreign.Path(), error));
    EXPECT_NE(error.find("function is missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace tessel::stress
