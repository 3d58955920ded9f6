#pragma once
// The scene rendered on a thread of its own, so the window stays responsive however long a frame
// takes on a slow renderer: Esc, closing and termination act at once, and the overlay keeps its
// one-second rhythm. The thread makes the scene (the EGL context is current on it only), renders
// frame after frame at the size the window last asked for, and keeps the newest frame for the
// window to take.
#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "StressScene.h"

namespace tessel::stress {

class SceneThread {
public:
    /// Starts the thread, rendering at `width` × `height` until SetSize says otherwise; `limit`
    /// frames, if given, are rendered and then the thread idles until stopped.
    SceneThread(const StressLibrary& library, Picture screen, Picture light, int width, int height,
                std::optional<int> limit);
    /// Stops the thread; the frame being rendered is finished first.
    ~SceneThread();
    SceneThread(const SceneThread&) = delete;
    SceneThread& operator=(const SceneThread&) = delete;

    /// Waits until the scene is made; false and `error` when it cannot be.
    bool Started(std::string& error);

    /// The size of the next frames.
    void SetSize(int width, int height);
    /// Moves the newest frame into `frame`; false when none came since the last call.
    bool TakeFrame(Picture& frame);

    int Frames() const { return m_frames.load(); }
    /// A frame failed: nothing more is rendered.
    bool Failed() const { return m_failed.load(); }
    /// The renderer's name; known once Started returned true.
    const std::string& Renderer() const { return m_renderer; }

private:
    void Run(const std::stop_token& stop, const Picture& screen, const Picture& light);

    const StressLibrary& m_library;
    std::optional<int> m_limit;
    std::promise<std::string> m_made;  // empty: made; else why not
    std::future<std::string> m_madeResult;
    std::string m_renderer;
    std::atomic<int> m_width;
    std::atomic<int> m_height;
    std::atomic<int> m_frames{0};
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    Picture m_newest;
    bool m_fresh = false;
    std::jthread m_thread;  // last: started when everything above exists, joined first
};

}  // namespace tessel::stress
