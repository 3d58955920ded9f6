#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include "support/TestSupport.h"

namespace tessel {
namespace {

constexpr double kFpsNoOpenGl = -0.602;

const std::string& LibraryPath() {
    static const std::string path = std::string(TESSEL_PROGRAM_BUILD_DIR) + "/TSLBenchmark.dll";
    return path;
}

// The graphics score the benchmark page makes of a successful run's frame rate.
long GraphicsScore(double framesPerSecond) {
    return std::lrint(framesPerSecond * 500.0) + 300;
}

// Whether this machine can give an OpenGL ES 2 context without a window at all, asked of EGL
// directly: the library must then measure, and must say "no OpenGL" otherwise.
bool MachineHasOffscreenGles2() {
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (egl == nullptr) return false;
    auto symbol = [egl](const char* name) { return dlsym(egl, name); };
    const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(symbol("eglGetPlatformDisplay"));
    const auto getDisplay = reinterpret_cast<EGLDisplay (*)(EGLNativeDisplayType)>(symbol("eglGetDisplay"));
    const auto initialize = reinterpret_cast<EGLBoolean (*)(EGLDisplay, EGLint*, EGLint*)>(symbol("eglInitialize"));
    const auto queryString = reinterpret_cast<const char* (*)(EGLDisplay, EGLint)>(symbol("eglQueryString"));
    const auto chooseConfig = reinterpret_cast<EGLBoolean (*)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*)>(
        symbol("eglChooseConfig"));
    bool usable = false;
    if (getPlatformDisplay && getDisplay && initialize && queryString && chooseConfig) {
        EGLDisplay display = EGL_NO_DISPLAY;
        const char* extensions = queryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (extensions != nullptr && std::strstr(extensions, "EGL_MESA_platform_surfaceless") != nullptr) {
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        if (display == EGL_NO_DISPLAY || initialize(display, nullptr, nullptr) != EGL_TRUE) {
            display = getDisplay(EGL_DEFAULT_DISPLAY);
            if (display != EGL_NO_DISPLAY && initialize(display, nullptr, nullptr) != EGL_TRUE)
                display = EGL_NO_DISPLAY;
        }
        if (display != EGL_NO_DISPLAY) {
            const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                         EGL_NONE};
            EGLConfig config = nullptr;
            EGLint count = 0;
            usable = chooseConfig(display, attributes, &config, 1, &count) == EGL_TRUE && count > 0;
        }
    }
    // Neither eglTerminate nor dlclose: Mesa's driver frees its display incompletely when it is
    // unloaded, and the library under test keeps the same display initialised anyway.
    return usable;
}

class TSLBenchmarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
    }
    void TearDown() override {
        if (m_library != nullptr) dlclose(m_library);
    }
    void* Symbol(const char* name) { return dlsym(m_library, name); }

    test::ScopedEnv m_fast{"KESTRIX_BENCH_SECONDS_SCALE", "0.02"};
    void* m_library = nullptr;
};

// The program refuses the library unless all five are exported.
TEST_F(TSLBenchmarkTest, ExportsTheFiveFunctions) {
    for (const char* name : {"TSLBenchmark_Run", "TSLBenchmark_GetFPS", "TSLBenchmark_Cleanup",
                             "TSLBenchmark_GetFrameWidth", "TSLBenchmark_GetFrameHeight"}) {
        EXPECT_NE(Symbol(name), nullptr) << name;
    }
    const auto width = reinterpret_cast<int (*)()>(Symbol("TSLBenchmark_GetFrameWidth"));
    const auto height = reinterpret_cast<int (*)()>(Symbol("TSLBenchmark_GetFrameHeight"));
    ASSERT_TRUE(width && height);
    EXPECT_EQ(width(), 800);
    EXPECT_EQ(height(), 600);
}

// With an offscreen OpenGL ES 2 context the run measures a frame rate; without one it reports
// the frame rate that the page turns into -1 ("no graphics support"), never a made-up number.
TEST_F(TSLBenchmarkTest, RunMeasuresAFrameRateOrSaysNoOpenGl) {
    const auto run = reinterpret_cast<int (*)(int)>(Symbol("TSLBenchmark_Run"));
    const auto getFps = reinterpret_cast<double (*)()>(Symbol("TSLBenchmark_GetFPS"));
    const auto cleanup = reinterpret_cast<void (*)()>(Symbol("TSLBenchmark_Cleanup"));
    ASSERT_TRUE(run && getFps && cleanup);
    EXPECT_NE(run(1), 0) << "only the argument 0 is a run";

    ASSERT_EQ(run(0), 0);
    const double framesPerSecond = getFps();
    if (MachineHasOffscreenGles2()) {
        EXPECT_GT(framesPerSecond, 0.0);
        EXPECT_LT(framesPerSecond, 1e6);
        EXPECT_GE(GraphicsScore(framesPerSecond), 300);
    } else {
        EXPECT_EQ(framesPerSecond, kFpsNoOpenGl);
        EXPECT_EQ(GraphicsScore(framesPerSecond), -1);
    }
    cleanup();
    EXPECT_EQ(getFps(), framesPerSecond) << "the rate stays until the next run";
}

// A machine whose EGL finds no driver at all gets the "no OpenGL" result (in a process of its own:
// EGL reads its driver list once per process).
TEST(TSLBenchmarkNoDriver, NoEglDriverGivesTheNoOpenGlResult) {
    test::TempDir folder;
    test::ScopedEnv noVendors("__EGL_VENDOR_LIBRARY_FILENAMES", (folder / "none.json").string());
    test::ScopedEnv noDirs("__EGL_VENDOR_LIBRARY_DIRS", folder.Path().string());
    test::ScopedEnv fast("KESTRIX_BENCH_SECONDS_SCALE", "0.02");
    test::PeerProcess peer("GraphicsBenchPeer", {LibraryPath(), (folder / "out.txt").string()});
    ASSERT_EQ(peer.Wait(120), 0);
    std::istringstream output(test::ReadFile(folder / "out.txt"));
    int result = -1;
    double framesPerSecond = 0.0;
    ASSERT_TRUE(output >> result >> framesPerSecond);
    EXPECT_EQ(result, 0);
    EXPECT_NEAR(framesPerSecond, kFpsNoOpenGl, 1e-6);
    EXPECT_EQ(GraphicsScore(framesPerSecond), -1);
}

}  // namespace
}  // namespace tessel
