#pragma once
// The window of either half of the stress test. Mode 1 fills the screen with the scene, showing
// each new frame its render thread makes; mode 2 is a small window while the workers load
// the processors. Both show the overlay (elapsed time, loads and temperatures from the shared
// block, read every second) and end the program on Esc or when closed.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "CompanionBlock.h"
#include "ProcessorLoad.h"
#include "SceneThread.h"
#include "StressOptions.h"
#include "StressOverlay.h"

class QPainter;

namespace tessel::stress {

class TStressWindow final : public QWidget {
public:
    /// `scene` for mode 1, `load` for mode 2 (either may be null for the other mode); `notes`
    /// are shown under the overlay (a missing picture). `framesDone` runs once --frames are shown.
    TStressWindow(StressOptions options, companion::CompanionBlock& block, SceneThread* scene,
                  const ProcessorLoad* load, std::vector<std::string> notes, std::function<void()> framesDone = {});

    /// Frames shown; fewer than rendered when the renderer is faster than the screen.
    int FramesShown() const { return m_frames; }
    /// A frame could not be rendered: the scene has stopped.
    bool RenderFailed() const { return m_renderFailed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void TakeFrame();
    void ReadBlock();
    void PaintOverlay(QPainter& painter) const;

    StressOptions m_options;
    companion::CompanionBlock& m_block;
    SceneThread* m_scene;
    const ProcessorLoad* m_load;
    std::vector<std::string> m_notes;
    std::function<void()> m_framesDone;
    QElapsedTimer m_clock;
    QTimer m_frameTimer;
    QTimer m_blockTimer;
    Picture m_picture;
    QImage m_frame;
    std::vector<OverlayLine> m_overlay;
    int m_frames = 0;
    bool m_renderFailed = false;
};

}  // namespace tessel::stress
