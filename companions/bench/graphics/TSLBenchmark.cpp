// TSLBenchmark.dll: the graphics benchmark.
//
//   int    TSLBenchmark_Run(int reserved)   renders a fixed 3D scene for a fixed time (5 s; see
//                                           KESTRIX_BENCH_SECONDS_SCALE in BenchScale.h) on the
//                                           calling thread and returns 0; nonzero only when the
//                                           argument is not 0
//   double TSLBenchmark_GetFPS()            frames per second of the last run; 0 before any run;
//                                           -0.602 when no OpenGL ES 2 context could be made and
//                                           -0.606 when rendering failed (a caller that scores
//                                           Round(fps * 500) + 300 gets -1 and -3: "no graphics
//                                           support" and "failed for system reasons")
//   void   TSLBenchmark_Cleanup()           nothing is held between runs; does nothing
//   int    TSLBenchmark_GetFrameWidth()     800
//   int    TSLBenchmark_GetFrameHeight()    600
//
// The scene: 48 lit tori of 160 x 80 segments in two layers (25600 triangles each, about 1.2
// million triangles a frame), per-pixel lighting by two lights with specular terms and a procedural pattern of four
// octaves, drawn into an 800 x 600 offscreen surface with depth test; every frame is finished (glFinish) before it
// counts. Rendering goes through EGL without a window: Mesa's surfaceless platform when present (its software renderer
// where there is no graphics processor), else the default display, into a pbuffer. The calling thread's current EGL
// context is put back afterwards. Context and surface are made for each run and destroyed after it; the EGL display
// stays initialised for the life of the process.
//
// Unit (calibrated once on the project's CI machine: 2 processors, no graphics processor, Mesa
// llvmpipe): the scene runs there at about 2.5 frames per second (graphics score about 1570;
// 1.5 frames per second while other programs keep both processors busy); a
// current integrated graphics processor renders it some 50 times faster and a discrete one 100 to
// 250 times, which puts a current machine's total high in the score table without leaving it.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "../BenchScale.h"
#include "base/Log.h"
#include "graphics/GlMatrix.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr double kRunSeconds = 5.0;
constexpr int kTori = 48;
constexpr int kRings = 160;
constexpr int kSides = 80;
constexpr double kFpsNoOpenGl = -0.602;
constexpr double kFpsFailed = -0.606;

std::atomic<double> g_framesPerSecond{0.0};

const char* const kVertexShader = R"(
attribute vec3 position;
attribute vec3 normal;
uniform mat4 modelViewProjection;
uniform mat4 model;
varying vec3 worldNormal;
varying vec3 worldPosition;
void main() {
    worldNormal = (model * vec4(normal, 0.0)).xyz;
    worldPosition = (model * vec4(position, 1.0)).xyz;
    gl_Position = modelViewProjection * vec4(position, 1.0);
}
)";

const char* const kFragmentShader = R"(
precision mediump float;
varying vec3 worldNormal;
varying vec3 worldPosition;
uniform vec3 lightPosition;
uniform vec3 eye;
uniform vec3 baseColor;
vec3 Light(vec3 n, vec3 v, vec3 position, vec3 colour) {
    vec3 l = normalize(position - worldPosition);
    vec3 h = normalize(l + v);
    float diffuse = max(dot(n, l), 0.0);
    float specular = pow(max(dot(n, h), 0.0), 32.0);
    return colour * (baseColor * diffuse + vec3(specular));
}
void main() {
    vec3 n = normalize(worldNormal);
    vec3 v = normalize(eye - worldPosition);
    float pattern = 0.0;
    float frequency = 10.0;
    for (int octave = 0; octave < 4; ++octave) {
        pattern += sin(worldPosition.x * frequency) * sin(worldPosition.y * frequency) / frequency * 10.0;
        frequency *= 2.0;
    }
    vec3 lit = Light(n, v, lightPosition, vec3(1.0, 0.95, 0.9)) + Light(n, v, vec3(-4.0, -2.0, 2.0), vec3(0.3, 0.35, 0.5));
    gl_FragColor = vec4((0.15 * baseColor + lit) * (0.75 + 0.125 * pattern), 1.0);
}
)";

using tessel::gl::Cell;
using tessel::gl::Matrix;
using tessel::gl::Multiply;
using tessel::gl::Perspective;

// Rotation about the axis (x, y, 0) normalised, by `angle`, then a translation.
Matrix Model(float angle, float axisX, float axisY, float x, float y, float z) {
    const float length = std::sqrt(axisX * axisX + axisY * axisY);
    const float ux = axisX / length;
    const float uy = axisY / length;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    Matrix m{};
    m[0] = t * ux * ux + c;
    m[1] = t * ux * uy;
    m[2] = -s * uy;
    m[4] = t * ux * uy;
    m[5] = t * uy * uy + c;
    m[6] = s * ux;
    m[8] = s * uy;
    m[9] = -s * ux;
    m[10] = c;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    m[15] = 1.0f;
    return m;
}

struct Mesh {
    std::vector<float> vertices;  // position xyz, normal xyz
    std::vector<GLushort> indices;
};

Mesh Torus() {
    constexpr float kMajor = 0.7f;
    constexpr float kMinor = 0.3f;
    Mesh mesh;
    for (int ring = 0; ring <= kRings; ++ring) {
        const float u = 2.0f * std::numbers::pi_v<float> * static_cast<float>(ring) / kRings;
        for (int side = 0; side <= kSides; ++side) {
            const float v = 2.0f * std::numbers::pi_v<float> * static_cast<float>(side) / kSides;
            const float nx = std::cos(u) * std::cos(v);
            const float ny = std::sin(u) * std::cos(v);
            const float nz = std::sin(v);
            mesh.vertices.insert(mesh.vertices.end(), {std::cos(u) * kMajor + kMinor * nx,
                                                       std::sin(u) * kMajor + kMinor * ny, kMinor * nz, nx, ny, nz});
        }
    }
    for (int ring = 0; ring < kRings; ++ring) {
        for (int side = 0; side < kSides; ++side) {
            const auto a = static_cast<GLushort>(ring * (kSides + 1) + side);
            const auto b = static_cast<GLushort>((ring + 1) * (kSides + 1) + side);
            mesh.indices.insert(mesh.indices.end(), {a, b, static_cast<GLushort>(a + 1), static_cast<GLushort>(a + 1),
                                                     b, static_cast<GLushort>(b + 1)});
        }
    }
    return mesh;
}

GLuint CompileShader(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The EGL objects of one run; the destructor releases them and puts back what was current.
class OffscreenContext {
public:
    OffscreenContext()
        : m_previousDisplay(eglGetCurrentDisplay()),
          m_previousContext(eglGetCurrentContext()),
          m_previousDraw(eglGetCurrentSurface(EGL_DRAW)),
          m_previousRead(eglGetCurrentSurface(EGL_READ)) {}
    ~OffscreenContext() {
        if (m_display != EGL_NO_DISPLAY) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
            if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
            // The display stays initialised: Mesa's eglTerminate unloads its driver without
            // freeing all the driver's memory, a leak on every run, and the next run would load
            // the driver again. A later eglInitialize of the same display is cheap.
        }
        if (m_previousContext != EGL_NO_CONTEXT) {
            eglMakeCurrent(m_previousDisplay, m_previousDraw, m_previousRead, m_previousContext);
        }
    }
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    bool Create() {
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (clientExtensions != nullptr && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") != nullptr) {
            m_display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        if (m_display == EGL_NO_DISPLAY || eglInitialize(m_display, nullptr, nullptr) != EGL_TRUE) {
            m_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (m_display == EGL_NO_DISPLAY || eglInitialize(m_display, nullptr, nullptr) != EGL_TRUE) {
                m_display = EGL_NO_DISPLAY;
                return false;
            }
        }
        if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return false;
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                           EGL_PBUFFER_BIT,
                                           EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_ES2_BIT,
                                           EGL_RED_SIZE,
                                           8,
                                           EGL_GREEN_SIZE,
                                           8,
                                           EGL_BLUE_SIZE,
                                           8,
                                           EGL_DEPTH_SIZE,
                                           16,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (eglChooseConfig(m_display, configAttributes, &config, 1, &count) != EGL_TRUE || count < 1) return false;
        const EGLint surfaceAttributes[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
        m_surface = eglCreatePbufferSurface(m_display, config, surfaceAttributes);
        if (m_surface == EGL_NO_SURFACE) return false;
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
        if (m_context == EGL_NO_CONTEXT) return false;
        return eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE;
    }

private:
    EGLDisplay m_previousDisplay;
    EGLContext m_previousContext;
    EGLSurface m_previousDraw;
    EGLSurface m_previousRead;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLSurface m_surface = EGL_NO_SURFACE;
    EGLContext m_context = EGL_NO_CONTEXT;
};

// The GL objects of the scene, made in the current context.
class Scene {
public:
    ~Scene() {
        if (m_program != 0) glDeleteProgram(m_program);
        if (m_buffers[0] != 0) glDeleteBuffers(2, m_buffers.data());
    }
    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    bool Create() {
        const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
        if (vertex == 0 || fragment == 0) {
            if (vertex != 0) glDeleteShader(vertex);
            if (fragment != 0) glDeleteShader(fragment);
            return false;
        }
        m_program = glCreateProgram();
        glAttachShader(m_program, vertex);
        glAttachShader(m_program, fragment);
        glBindAttribLocation(m_program, 0, "position");
        glBindAttribLocation(m_program, 1, "normal");
        glLinkProgram(m_program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint linked = GL_FALSE;
        glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) return false;

        const Mesh mesh = Torus();
        m_indexCount = static_cast<GLsizei>(mesh.indices.size());
        glGenBuffers(2, m_buffers.data());
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(float)),
                     mesh.vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(GLushort)),
                     mesh.indices.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glUseProgram(m_program);
        m_modelViewProjection = glGetUniformLocation(m_program, "modelViewProjection");
        m_model = glGetUniformLocation(m_program, "model");
        m_baseColor = glGetUniformLocation(m_program, "baseColor");
        glUniform3f(glGetUniformLocation(m_program, "lightPosition"), 3.0f, 4.0f, 6.0f);
        glUniform3f(glGetUniformLocation(m_program, "eye"), 0.0f, 0.0f, 0.0f);
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        return glGetError() == GL_NO_ERROR;
    }

    // Draws frame `frame` (the tori turn a little each frame) and waits until it is done.
    void Draw(int frame) const {
        static const Matrix kProjection = Perspective(0.9f, static_cast<float>(kWidth) / kHeight, 1.0f, 30.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int torus = 0; torus < kTori; ++torus) {
            const int column = torus % 6;
            const int row = (torus / 6) % 4;
            const int layer = torus / 24;
            const float angle = 0.05f * static_cast<float>(frame) + 0.7f * static_cast<float>(torus);
            const Matrix model =
                Model(angle, 1.0f + static_cast<float>(column), 1.0f + static_cast<float>(row),
                      -3.75f + 1.5f * static_cast<float>(column), -2.1f + 1.4f * static_cast<float>(row),
                      -7.0f - 0.5f * static_cast<float>(torus % 3) - 2.5f * static_cast<float>(layer));
            const Matrix modelViewProjection = Multiply(kProjection, model);
            glUniformMatrix4fv(m_model, 1, GL_FALSE, model.data());
            glUniformMatrix4fv(m_modelViewProjection, 1, GL_FALSE, modelViewProjection.data());
            glUniform3f(m_baseColor, 0.3f + 0.1f * static_cast<float>(column), 0.4f + 0.15f * static_cast<float>(row),
                        0.9f - 0.1f * static_cast<float>(column));
            glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }

    // True when the frame shows the scene: no GL error and lit pixels where tori are.
    static bool FrameLooksRight() {
        if (glGetError() != GL_NO_ERROR) return false;
        std::array<GLubyte, 4> pixel{};
        glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        int lit = 0;
        for (int y = 1; y < 8; ++y) {
            for (int x = 1; x < 8; ++x) {
                glReadPixels(kWidth * x / 8, kHeight * y / 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
                if (pixel[0] + pixel[1] + pixel[2] > 0) ++lit;
            }
        }
        return glGetError() == GL_NO_ERROR && lit > 0;
    }

private:
    GLuint m_program = 0;
    std::array<GLuint, 2> m_buffers{};
    GLsizei m_indexCount = 0;
    GLint m_modelViewProjection = -1;
    GLint m_model = -1;
    GLint m_baseColor = -1;
};

double MeasureFramesPerSecond() {
    OffscreenContext context;
    if (!context.Create()) return kFpsNoOpenGl;
    Scene scene;
    if (!scene.Create()) return kFpsFailed;
    TESSEL_TRACE("bench", "graphics renderer " << reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    // The first frame pays for shader compilation and uploads; it is drawn, checked, not counted.
    scene.Draw(0);
    if (!Scene::FrameLooksRight()) return kFpsFailed;
    using Clock = std::chrono::steady_clock;
    const double seconds = kRunSeconds * kestrix::bench::SecondsScale();
    const auto start = Clock::now();
    auto last = start;
    int frames = 0;
    while (std::chrono::duration<double>(last - start).count() < seconds || frames < 2) {
        scene.Draw(frames + 1);
        ++frames;
        last = Clock::now();
    }
    if (!Scene::FrameLooksRight()) return kFpsFailed;
    const double elapsed = std::chrono::duration<double>(last - start).count();
    TESSEL_TRACE("bench", "graphics frames " << frames << " in " << elapsed << " s");
    return elapsed > 0.0 ? frames / elapsed : kFpsFailed;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int TSLBenchmark_Run(int reserved) {
    if (reserved != 0) return 1;
    double framesPerSecond = kFpsFailed;
    try {
        framesPerSecond = MeasureFramesPerSecond();
    } catch (...) {
        framesPerSecond = kFpsFailed;
    }
    g_framesPerSecond.store(framesPerSecond);
    return 0;
}

extern "C" __attribute__((visibility("default"))) double TSLBenchmark_GetFPS() {
    return g_framesPerSecond.load();
}

extern "C" __attribute__((visibility("default"))) void TSLBenchmark_Cleanup() {}

extern "C" __attribute__((visibility("default"))) int TSLBenchmark_GetFrameWidth() {
    return kWidth;
}

extern "C" __attribute__((visibility("default"))) int TSLBenchmark_GetFrameHeight() {
    return kHeight;
}
