/*
 * Renders the graphics stress scene offscreen with OpenGL ES 2. Create makes an EGL context, then
 * builds two programs from the helper library's shader sources. It uploads the cube, torus and
 * flare-square buffers and the two textures, and stores uniform locations in the Gl state. Render
 * sizes a private frame buffer and draws one cube and two rings of tori with the lit program. When
 * a light picture exists, it adds blended flare quads. It then reads the pixels back with rows
 * flipped to top-first. Gl owns every EGL and GL object and frees them in its destructor, which
 * also covers a Create that fails part way.
 */
#include "StressScene.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>

#include "D3DX81ab.h"
#include "graphics/GlMatrix.h"

namespace tessel::stress {
namespace {

constexpr int kTorusRings = 64;
constexpr int kTorusSides = 32;
// One cube plus 2 layers × 24 tori makes the 49 draws of each frame.
constexpr int kToriPerRing = 24;
constexpr int kTorusLayers = 2;
// Render clamps both sides to this, which bounds the read-back to 4096 × 4096 × 4 bytes.
constexpr int kMaxSide = 4096;
constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;

using gl::Cell;
using gl::Matrix;
using gl::Multiply;
using gl::Perspective;

// Scaling by `scale`, a rotation by `angle` about the axis (x, y, z), then a move to `at`.
Matrix Transform(float angle, std::array<float, 3> axis, std::array<float, 3> at, float scale) {
    // The axis is normalised, so any non-zero length works. Each entry is the axis-angle rotation
    // scaled uniformly. The matrix is stored column-major with the move in entries 12–14, matching
    // the GL_FALSE transpose used on upload.
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const float x = axis[0] / length;
    const float y = axis[1] / length;
    const float z = axis[2] / length;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    // Zero-initialising leaves entries 3, 7 and 11 at 0, so the bottom row is 0 0 0 1.
    Matrix m{};
    m[0] = (t * x * x + c) * scale;
    m[1] = (t * x * y + s * z) * scale;
    m[2] = (t * x * z - s * y) * scale;
    m[4] = (t * x * y - s * z) * scale;
    m[5] = (t * y * y + c) * scale;
    m[6] = (t * y * z + s * x) * scale;
    m[8] = (t * x * z + s * y) * scale;
    m[9] = (t * y * z - s * x) * scale;
    m[10] = (t * z * z + c) * scale;
    m[12] = at[0];
    m[13] = at[1];
    m[14] = at[2];
    m[15] = 1.0f;
    return m;
}

std::array<float, 3> Hue(float hue) {
    const auto channel = [hue](float offset) { return 0.55f + 0.45f * std::cos(kTurn * (hue + offset)); };
    return {channel(0.0f), channel(1.0f / 3.0f), channel(2.0f / 3.0f)};
}

// On failure, up to 511 characters of the driver's log go into `error`, the shader is deleted and
// 0 is returned. The zeroed buffer stays terminated even if the log is empty.
GLuint CompileShader(GLenum kind, const std::string& source, std::string& error) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        std::array<char, 512> log{};
        glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
        error = std::string("a shader was refused: ") + log.data();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkProgram(const std::string& vertexSource, const std::string& fragmentSource,
                   std::initializer_list<const char*> attributes, std::string& error) {
    // The library returns empty text for an unknown shader, so that case fails before any GL call.
    if (vertexSource.empty() || fragmentSource.empty()) {
        error = "the helper library has no shader of the scene";
        return 0;
    }
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource, error);
    // The fragment shader is compiled only after the vertex shader succeeds, so `error` keeps the
    // first failure.
    const GLuint fragment = vertex != 0 ? CompileShader(GL_FRAGMENT_SHADER, fragmentSource, error) : 0;
    if (vertex == 0 || fragment == 0) {
        if (vertex != 0) glDeleteShader(vertex);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    GLuint location = 0;
    // Names get locations 0, 1, 2 in list order before linking. BindMesh relies on position 0,
    // normal 1 and texcoord 2, and the flare setup relies on corner 0.
    for (const char* name : attributes) glBindAttribLocation(program, location++, name);
    glLinkProgram(program);
    // Attached shaders may be deleted right after linking; GL frees them together with the
    // program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        error = "the scene's shaders do not link";
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The texture is left bound to GL_TEXTURE_2D. Linear filtering without mipmaps and clamp-to-edge
// wrapping let ES 2 accept any picture size, not only powers of two.
GLuint UploadTexture(const Picture& picture) {
    // Without a picture the objects wear plain grey.
    static const std::uint8_t kGrey[4] = {150, 156, 166, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (picture.Empty()) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kGrey);
    } else {
        // `rgba` must hold width × height × 4 bytes.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     picture.rgba.data());
    }
    return texture;
}

}  // namespace

// Zero names and EGL_NO_* handles mean "not made yet", which lets the destructor run after any
// partial Create.
struct StressScene::Gl {
    ~Gl() {
        if (display == EGL_NO_DISPLAY) return;
        // GL objects can only be deleted while their context is current. glDeleteBuffers and
        // glDeleteTextures ignore zero names, so slots that were never filled cost nothing.
        if (context != EGL_NO_CONTEXT && eglMakeCurrent(display, surface, surface, context) == EGL_TRUE) {
            DropFrameBuffer();
            if (lit != 0) glDeleteProgram(lit);
            if (flare != 0) glDeleteProgram(flare);
            glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
            const GLuint textures[] = {picture, light};
            glDeleteTextures(2, textures);
        }
        // The context is released from this thread before the context and the surface are
        // destroyed.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        // The display stays initialised: Mesa's eglTerminate unloads its driver without freeing
        // all of its memory, and the process ends soon after anyway.
    }

    // The surfaceless Mesa platform is tried first because it needs no window system. The default
    // display is the fallback. If both fail, `display` stays EGL_NO_DISPLAY and the destructor
    // does nothing.
    bool MakeContext(std::string& error) {
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (clientExtensions != nullptr && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") != nullptr) {
            display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
            display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
                display = EGL_NO_DISPLAY;
                error = "no EGL display can be opened";
                return false;
            }
        }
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
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // Only one configuration is asked for, and the first match is used.
        if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE ||
            eglChooseConfig(display, configAttributes, &config, 1, &count) != EGL_TRUE || count < 1) {
            error = "EGL offers no OpenGL ES 2 configuration";
            return false;
        }
        // The scene goes into a frame buffer of its own; the small surface only makes the context current.
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        // A context is made only when the pbuffer exists, so one error message covers both
        // failures.
        context = surface != EGL_NO_SURFACE ? eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes)
                                            : EGL_NO_CONTEXT;
        if (context == EGL_NO_CONTEXT || eglMakeCurrent(display, surface, surface, context) != EGL_TRUE) {
            error = "no OpenGL ES 2 context can be made";
            return false;
        }
        return true;
    }

    // Resetting names and sizes to 0 forces SizeFrameBuffer to rebuild and stops the destructor
    // from deleting twice.
    void DropFrameBuffer() {
        if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
        if (colour != 0) glDeleteTextures(1, &colour);
        if (depth != 0) glDeleteRenderbuffers(1, &depth);
        framebuffer = colour = depth = 0;
        width = height = 0;
    }

    // An existing buffer of the same size is reused. Otherwise it builds an uninitialised RGBA
    // colour texture with nearest filtering and a 16-bit depth buffer, and leaves the frame buffer
    // bound on success. An incomplete frame buffer is dropped, leaving width and height at 0.
    bool SizeFrameBuffer(int newWidth, int newHeight) {
        if (framebuffer != 0 && newWidth == width && newHeight == height) return true;
        DropFrameBuffer();
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, newWidth, newHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, newWidth, newHeight);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            DropFrameBuffer();
            return false;
        }
        width = newWidth;
        height = newHeight;
        return true;
    }

    static void UploadMesh(const Mesh& mesh, GLuint vertexBuffer, GLuint indexBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(float)),
                     mesh.vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint16_t)),
                     mesh.indices.data(), GL_STATIC_DRAW);
    }

    // A vertex is D3DX81_VERTEX_FLOATS floats: position at float 0, normal at 3 and texture
    // coordinate at 6. With the 8 floats the Mesh layout names, that is a 32-byte stride.
    static void BindMesh(GLuint vertexBuffer, GLuint indexBuffer) {
        constexpr GLsizei kStride = D3DX81_VERTEX_FLOATS * sizeof(float);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(3 * sizeof(float)));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(6 * sizeof(float)));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
    }

    // Expects the lit program in use and a mesh bound. There is no view matrix, so the camera sits
    // at the origin, matching the "eye" uniform set in Create.
    void DrawObject(const Matrix& projection, const Matrix& model, std::array<float, 3> tint, float detail,
                    GLsizei indexCount) const {
        const Matrix modelViewProjection = Multiply(projection, model);
        glUniformMatrix4fv(litModel, 1, GL_FALSE, model.data());
        glUniformMatrix4fv(litModelViewProjection, 1, GL_FALSE, modelViewProjection.data());
        glUniform3f(litTint, tint[0], tint[1], tint[2]);
        glUniform1f(litDetail, detail);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
    }

    // `x` and `y` are in normalised device coordinates. The horizontal size is divided by the
    // aspect ratio so the flare keeps its shape on wide frames: size 0.55 at 16:9 becomes about
    // 0.31 across.
    void DrawFlare(float x, float y, float size, float aspect, std::array<float, 4> tint) const {
        glUniform2f(flareCentre, x, y);
        glUniform2f(flareSize, size / aspect, size);
        glUniform4f(flareColour, tint[0], tint[1], tint[2], tint[3]);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint lit = 0;
    GLuint flare = 0;
    std::array<GLuint, 5> buffers{};  // cube vertices and indices, torus vertices and indices, flare square
    GLsizei cubeIndices = 0;
    GLsizei torusIndices = 0;
    GLuint picture = 0;
    GLuint light = 0;
    // The light texture is uploaded even when empty (as grey), but flares are drawn only when this
    // is true.
    bool hasLight = false;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    int width = 0;
    int height = 0;
    GLint litModel = -1;
    GLint litModelViewProjection = -1;
    GLint litTint = -1;
    GLint litDetail = -1;
    GLint litLightPosition = -1;
    GLint flareCentre = -1;
    GLint flareSize = -1;
    GLint flareColour = -1;
    // Kept between frames so the read-back buffer is reallocated only when the size changes.
    std::vector<std::uint8_t> readBack;
};

StressScene::StressScene() : m_gl(std::make_unique<Gl>()) {}

StressScene::~StressScene() = default;

std::unique_ptr<StressScene> StressScene::Create(const StressLibrary& library, const Picture& screen,
                                                 const Picture& light, std::string& error) {
    // `new` is used because the constructor is private.
    std::unique_ptr<StressScene> scene(new StressScene());
    Gl& gl = *scene->m_gl;
    // Each early return destroys the scene here, and Gl's destructor frees whatever was made so
    // far.
    if (!gl.MakeContext(error)) return nullptr;
    if (const GLubyte* renderer = glGetString(GL_RENDERER)) {
        scene->m_renderer = reinterpret_cast<const char*>(renderer);
    }

    gl.lit = LinkProgram(library.ShaderSource(D3DX81_LIT_VERTEX), library.ShaderSource(D3DX81_LIT_FRAGMENT),
                         {"position", "normal", "texcoord"}, error);
    if (gl.lit == 0) return nullptr;
    gl.flare = LinkProgram(library.ShaderSource(D3DX81_FLARE_VERTEX), library.ShaderSource(D3DX81_FLARE_FRAGMENT),
                           {"corner"}, error);
    if (gl.flare == 0) return nullptr;

    const Mesh cube = library.Cube();
    const Mesh torus = library.Torus(0.7f, 0.28f, kTorusRings, kTorusSides);
    if (cube.indices.empty() || torus.indices.empty()) {
        error = "the helper library made no mesh of the scene";
        return nullptr;
    }
    // Five buffers are generated at once: 0 and 1 for the cube, 2 and 3 for the torus, 4 for the
    // flare square.
    glGenBuffers(static_cast<GLsizei>(gl.buffers.size()), gl.buffers.data());
    Gl::UploadMesh(cube, gl.buffers[0], gl.buffers[1]);
    Gl::UploadMesh(torus, gl.buffers[2], gl.buffers[3]);
    // Only the index counts are kept, because the mesh vectors are dropped when Create returns.
    gl.cubeIndices = static_cast<GLsizei>(cube.indices.size());
    gl.torusIndices = static_cast<GLsizei>(torus.indices.size());
    // The four corners of a square from −1 to 1, in triangle-strip order.
    const float square[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    glBindBuffer(GL_ARRAY_BUFFER, gl.buffers[4]);
    glBufferData(GL_ARRAY_BUFFER, sizeof square, square, GL_STATIC_DRAW);

    gl.picture = UploadTexture(screen);
    gl.hasLight = !light.Empty();
    gl.light = UploadTexture(light);

    // glUniform writes to the program in use, hence glUseProgram before each group. These values
    // persist in the program, so Render never sets them again. Both samplers read unit 0, which
    // Render activates.
    glUseProgram(gl.lit);
    gl.litModel = glGetUniformLocation(gl.lit, "model");
    gl.litModelViewProjection = glGetUniformLocation(gl.lit, "modelViewProjection");
    gl.litTint = glGetUniformLocation(gl.lit, "tint");
    gl.litDetail = glGetUniformLocation(gl.lit, "detail");
    gl.litLightPosition = glGetUniformLocation(gl.lit, "lightPosition");
    glUniform3f(glGetUniformLocation(gl.lit, "eye"), 0.0f, 0.0f, 0.0f);
    glUniform3f(glGetUniformLocation(gl.lit, "lightColour"), 1.0f, 0.92f, 0.8f);
    glUniform1i(glGetUniformLocation(gl.lit, "picture"), 0);
    glUseProgram(gl.flare);
    gl.flareCentre = glGetUniformLocation(gl.flare, "centre");
    gl.flareSize = glGetUniformLocation(gl.flare, "size");
    gl.flareColour = glGetUniformLocation(gl.flare, "colour");
    glUniform1i(glGetUniformLocation(gl.flare, "flare"), 0);
    // glGetError reports a flag recorded by any earlier call here. A missing uniform only yields
    // location −1, whose glUniform calls GL ignores, so it does not fail set-up.
    if (glGetError() != GL_NO_ERROR) {
        error = "OpenGL refused the scene's set-up";
        return nullptr;
    }
    return scene;
}

bool StressScene::Render(int width, int height, double seconds, Picture& frame) {
    Gl& gl = *m_gl;
    // Zero or negative sizes become 1, and 5000 becomes 4096.
    width = std::clamp(width, 1, kMaxSide);
    height = std::clamp(height, 1, kMaxSide);
    // eglMakeCurrent is called only when this context is not already current on the calling
    // thread.
    if (eglGetCurrentContext() != gl.context &&
        eglMakeCurrent(gl.display, gl.surface, gl.surface, gl.context) != EGL_TRUE) {
        return false;
    }
    if (!gl.SizeFrameBuffer(width, height)) return false;
    const auto t = static_cast<float>(seconds);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Matrix projection = Perspective(0.9f, aspect, 1.0f, 60.0f);
    // The light orbits: x swings ±5, y between 1.5 and 3.5, and z between −10 and −4. At t = 0 it
    // stands at (5, 2.5, −7).
    const std::array<float, 3> lightAt{5.0f * std::cos(0.5f * t), 2.5f + std::sin(0.3f * t),
                                       -7.0f + 3.0f * std::sin(0.5f * t)};

    glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    glViewport(0, 0, width, height);
    glClearColor(0.02f, 0.03f, 0.07f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    // Every object samples the screen picture from unit 0.
    glBindTexture(GL_TEXTURE_2D, gl.picture);

    glUseProgram(gl.lit);
    glUniform3f(gl.litLightPosition, lightAt[0], lightAt[1], lightAt[2]);
    Gl::BindMesh(gl.buffers[0], gl.buffers[1]);
    // The cube sits at (0, 0, −7), scaled 1.3 and untinted, with detail 6 against the tori's 16
    // and 10.
    gl.DrawObject(projection, Transform(0.6f * t, {1.0f, 1.0f, 0.3f}, {0.0f, 0.0f, -7.0f}, 1.3f), {1.0f, 1.0f, 1.0f},
                  6.0f, gl.cubeIndices);
    Gl::BindMesh(gl.buffers[2], gl.buffers[3]);
    for (int layer = 0; layer < kTorusLayers; ++layer) {
        const bool near = layer == 0;
        for (int k = 0; k < kToriPerRing; ++k) {
            // The near ring turns at 0.3 rad/s and the far ring at −0.2 rad/s, so they revolve in
            // opposite directions.
            const float angle = kTurn * static_cast<float>(k) / kToriPerRing + (near ? 0.3f : -0.2f) * t;
            // The near ring is a 4.4 × 2.8 ellipse around z −9.5 and the far one 8.5 × 5.4 around
            // z −16. Both wobble ±0.8 in depth.
            const std::array<float, 3> at{(near ? 4.4f : 8.5f) * std::cos(angle),
                                          (near ? 2.8f : 5.4f) * std::sin(angle),
                                          (near ? -9.5f : -16.0f) + 0.8f * std::sin(2.0f * angle + t)};
            // A different axis per torus makes each tumble its own way. The 0.5 in z keeps the
            // axis at least 0.5 long, so Transform never divides by zero.
            const auto spinAxis =
                std::array<float, 3>{std::cos(static_cast<float>(k)), std::sin(static_cast<float>(k)), 0.5f};
            // The 24 tori spread over one full hue cycle, with the far layer shifted by 0.1.
            gl.DrawObject(projection,
                          Transform(1.3f * t + 0.5f * static_cast<float>(k), spinAxis, at, near ? 0.8f : 1.1f),
                          Hue(static_cast<float>(k) / kToriPerRing + 0.1f * static_cast<float>(layer)),
                          near ? 16.0f : 10.0f, gl.torusIndices);
        }
    }

    // The light's flare where the light stands, and its ghosts along the line through the centre.
    const std::array<float, 4> clip{projection[0] * lightAt[0], projection[5] * lightAt[1],
                                    projection[10] * lightAt[2] + projection[14], -lightAt[2]};
    // Only the diagonal and entry 14 of the projection are used, giving clip w = −z. The flare is
    // drawn only when the light is in front of the camera, which the light's z range of −10 to −4
    // keeps true.
    if (gl.hasLight && clip[3] > 0.0f) {
        const float x = clip[0] / clip[3];
        const float y = clip[1] / clip[3];
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        // Depth testing is off and blending is additive, so flares lie over every object and can
        // only brighten.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glUseProgram(gl.flare);
        glBindTexture(GL_TEXTURE_2D, gl.light);
        // Only attribute 0 comes from the square. Attributes 1 and 2 still point into the torus
        // buffer, so they are disabled; BindMesh enables them again on the next frame.
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(2);
        glBindBuffer(GL_ARRAY_BUFFER, gl.buffers[4]);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
        glEnableVertexAttribArray(0);
        gl.DrawFlare(x, y, 0.55f, aspect, {1.0f, 0.95f, 0.85f, 1.0f});
        struct Ghost {
            float along, size;
            std::array<float, 4> tint;
        };
        static constexpr Ghost kGhosts[] = {{0.45f, 0.10f, {0.6f, 0.8f, 1.0f, 0.5f}},
                                            {0.9f, 0.18f, {1.0f, 0.6f, 0.4f, 0.35f}},
                                            {1.4f, 0.07f, {0.7f, 1.0f, 0.6f, 0.5f}},
                                            {1.8f, 0.28f, {0.5f, 0.6f, 1.0f, 0.25f}}};
        // A ghost sits at (1 − along) times the light's position, so along above 1 mirrors it
        // across the centre. With the light at x 0.5, the ghosts land at 0.275, 0.05, −0.2 and
        // −0.4.
        for (const Ghost& ghost : kGhosts) {
            gl.DrawFlare(x * (1.0f - ghost.along), y * (1.0f - ghost.along), ghost.size, aspect, ghost.tint);
        }
    }

    // The size is computed in size_t so that 4096 × 4096 × 4 cannot overflow int.
    gl.readBack.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, gl.readBack.data());
    // This check also catches any error raised while drawing the frame.
    if (glGetError() != GL_NO_ERROR) return false;
    // OpenGL's rows run bottom-up.
    frame.width = width;
    frame.height = height;
    frame.rgba.resize(gl.readBack.size());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Row y of the frame is copied from read-back row height − 1 − y.
    for (int y = 0; y < height; ++y) {
        std::memcpy(frame.rgba.data() + static_cast<std::size_t>(y) * row,
                    gl.readBack.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
    }
    return true;
}

}  // namespace tessel::stress
