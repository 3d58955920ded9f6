#pragma once
// The graphics half of the stress test: a lit, rotating cube wearing the picture of the main
// window ("Tessel.bmp"), inside two rings of tori wearing it too, with the light's flares
// ("Light.png") added on top. Rendered with OpenGL ES 2 through EGL into an offscreen frame buffer
// of the window's size (Mesa's software renderer where there is no graphics processor) and read
// back for the window to show, so it runs under any display, Xvfb and offscreen included.
//
// Every frame makes 49 draws of some 200 000 triangles, each pixel with up to 16 octaves of a
// rippled sheen, and frames follow each other without pause, so the graphics processor never
// rests; on the software renderer a frame still takes well under a second, so the window answers. One object per
// thread; the EGL context is made current on the thread that calls Create and Render.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StressLibrary.h"

namespace tessel::stress {

/// RGBA pixels, 4 bytes each, the top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    bool Empty() const { return width <= 0 || height <= 0; }
};

class StressScene {
public:
    /// Makes the context and the scene's meshes, shaders and textures. An empty `screen` picture
    /// leaves the objects a plain grey; an empty `light` draws no flares. Null and `error` when no
    /// OpenGL ES 2 context can be made or a shader is refused.
    static std::unique_ptr<StressScene> Create(const StressLibrary& library, const Picture& screen,
                                               const Picture& light, std::string& error);
    ~StressScene();
    StressScene(const StressScene&) = delete;
    StressScene& operator=(const StressScene&) = delete;

    /// Renders the scene at `seconds` into a frame of `width` × `height` (each 1–4096) and reads it
    /// back into `frame`; false when OpenGL reported an error.
    bool Render(int width, int height, double seconds, Picture& frame);

    /// GL_RENDERER ("llvmpipe (LLVM 15.0.6, 256 bits)").
    const std::string& Renderer() const { return m_renderer; }

private:
    struct Gl;
    StressScene();
    std::unique_ptr<Gl> m_gl;
    std::string m_renderer;
};

}  // namespace tessel::stress
