/*
 * Runs the scene on its own thread and hands frames to the window through a slot guarded by
 * m_mutex. The thread makes the scene, reports success or the error through the promise that
 * Started waits on, then renders at the latest size until it is stopped, reaches the limit or a
 * frame fails. Each rendered frame is swapped into m_newest and marked fresh; TakeFrame swaps it
 * out, so the frame buffers trade places instead of being copied.
 */
#include "SceneThread.h"

#include <chrono>
#include <condition_variable>

#include "platform/ThreadName.h"

namespace tessel::stress {

SceneThread::SceneThread(const StressLibrary& library, Picture screen, Picture light, int width, int height,
                         std::optional<int> limit)
    : m_library(library),
      m_limit(limit),
      m_madeResult(m_made.get_future()),
      m_width(width),
      m_height(height),
      m_thread([this, screen = std::move(screen), light = std::move(light)](const std::stop_token& stop) {
          Run(stop, screen, light);
      }) {}

SceneThread::~SceneThread() {
    m_thread.request_stop();
    if (m_thread.joinable()) m_thread.join();
}

bool SceneThread::Started(std::string& error) {
    // A std::future can be read only once, so Started may be called only once. It blocks until the
    // thread has set the promise.
    error = m_madeResult.get();
    return error.empty();
}

void SceneThread::SetSize(int width, int height) {
    m_width.store(width);
    m_height.store(height);
}

bool SceneThread::TakeFrame(Picture& frame) {
    std::lock_guard lock(m_mutex);
    if (!m_fresh) return false;
    std::swap(frame, m_newest);
    m_fresh = false;
    return true;
}

void SceneThread::Run(const std::stop_token& stop, const Picture& screen, const Picture& light) {
    platform::NameCurrentThread("D3DScene");
    std::string error;
    std::unique_ptr<StressScene> scene = StressScene::Create(m_library, screen, light, error);
    // m_renderer is written before the promise is set, so a caller that has returned from Started
    // sees it.
    if (scene) m_renderer = scene->Renderer();
    m_made.set_value(scene ? std::string() : (error.empty() ? std::string("the scene cannot be made") : error));
    if (!scene) return;

    const auto start = std::chrono::steady_clock::now();
    Picture frame;
    while (!stop.stop_requested() && (!m_limit || m_frames.load() < *m_limit)) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!scene->Render(m_width.load(), m_height.load(), seconds, frame)) {
            m_failed.store(true);
            break;
        }
        {
            // Counted with the hand-over: a window that takes this frame sees it counted.
            std::lock_guard lock(m_mutex);
            std::swap(frame, m_newest);
            m_fresh = true;
            m_frames.fetch_add(1);
        }
    }
    // Done or failed: wait for the stop without spinning, the context still current here.
    std::mutex idle;
    std::condition_variable_any wake;
    std::unique_lock lock(idle);
    // The predicate never holds, so the thread wakes only when a stop is requested; the destructor
    // requests that stop and then joins.
    wake.wait(lock, stop, [] { return false; });
}

}  // namespace tessel::stress
