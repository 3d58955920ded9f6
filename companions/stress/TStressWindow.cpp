/*
 * Shows one stress-test window, drawing the latest copied frame and a translucent overlay panel on
 * top of it. A one-second timer calls ReadBlock, which rebuilds the overlay lines and window title
 * from the shared block. When a scene thread is given, a second timer polls it about every 16 ms
 * for a new frame. Resizes pass the window's device-pixel size to the scene, so later frames match
 * the window. The frame timer stops once the requested frame count is rendered or rendering fails,
 * while the block timer keeps running.
 */
#include "TStressWindow.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

namespace tessel::stress {
namespace {

// Alpha 190 of 255 makes the overlay panel translucent, so the frame stays visible behind the
// text.
const QColor kPanel(0x10, 0x16, 0x20, 190);
const QColor kText(0xee, 0xf1, 0xf5);
const QColor kHot(0xff, 0x5a, 0x4a);
const QColor kDim(0x9a, 0xa4, 0xb1);
const QColor kLoadBackground(0x1c, 0x22, 0x2c);
constexpr int kMargin = 12;
// Each overlay line gets its own row of this height; the panel is rows times this plus kMargin
// tall.
constexpr int kLineHeight = 22;

// The byte count is passed explicitly, so the whole std::string is converted without searching for
// a terminator.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TStressWindow::TStressWindow(StressOptions options, companion::CompanionBlock& block, SceneThread* scene,
                             const ProcessorLoad* load, std::vector<std::string> notes,
                             std::function<void()> framesDone)
    : m_options(std::move(options)),
      m_block(block),
      m_scene(scene),
      m_load(load),
      m_notes(std::move(notes)),
      m_framesDone(std::move(framesDone)) {
    // paintEvent covers every pixel with either the image or a fill, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Focus is needed for Esc to reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    m_clock.start();
    m_blockTimer.setInterval(1000);
    QObject::connect(&m_blockTimer, &QTimer::timeout, this, [this] { ReadBlock(); });
    m_blockTimer.start();
    // Called once now so the overlay and title exist before the timer's first tick, a second
    // later.
    ReadBlock();
    if (m_scene != nullptr) {
        // The render thread works on; the window looks for its newest frame some 60 times a second.
        m_frameTimer.setInterval(16);
        QObject::connect(&m_frameTimer, &QTimer::timeout, this, [this] { TakeFrame(); });
        m_frameTimer.start();
    } else {
        resize(380, 240);
    }
}

void TStressWindow::ReadBlock() {
    // Whole seconds, truncated: 2999 ms gives 2.
    const std::int64_t elapsed = m_clock.elapsed() / 1000;
    m_overlay = StressOverlayLines(m_options.mode, elapsed, companion::MonitorContentOf(m_block.View()));
    setWindowTitle(FromUtf8(StressCaption(m_options.mode, elapsed)));
    // Repaints even when no frame arrives, which is how the overlay changes in the processor-only
    // mode.
    update();
}

void TStressWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_scene == nullptr) return;
    const qreal scale = devicePixelRatioF();
    // Converts logical size to device pixels: 800 x 600 at ratio 1.5 asks for 1200 x 900; max
    // keeps both at least 1 for a collapsed window.
    m_scene->SetSize(std::max(1, static_cast<int>(width() * scale)), std::max(1, static_cast<int>(height() * scale)));
}

void TStressWindow::TakeFrame() {
    if (m_scene->TakeFrame(m_picture)) {
        // The window keeps its own copy: the picture's buffer goes back to the thread next time.
        m_frame = QImage(m_picture.rgba.data(), m_picture.width, m_picture.height,
                         static_cast<qsizetype>(m_picture.width) * 4, QImage::Format_RGBA8888)
                      .copy();
        // Counts only frames taken here, which can be fewer than the scene rendered.
        ++m_frames;
        update();
        // The limit is checked against the scene's rendered count; stopping the timer first keeps
        // the callback from firing again.
        if (m_options.frames && m_scene->Frames() >= *m_options.frames) {
            m_frameTimer.stop();
            if (m_framesDone) m_framesDone();
        }
    } else if (m_scene->Failed() && !m_renderFailed) {
        // Nothing more can be shown; the overlay says so and the processors' half runs on.
        m_frameTimer.stop();
        m_renderFailed = true;
        m_notes.emplace_back("显卡渲染失败，图形测试已停止");
        update();
    }
}

void TStressWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_frame.isNull()) {
        // Drawing into rect() scales the frame when its size differs, for example just after a
        // resize.
        painter.drawImage(rect(), m_frame);
    } else {
        painter.fillRect(rect(), kLoadBackground);
    }
    PaintOverlay(painter);
}

void TStressWindow::PaintOverlay(QPainter& painter) const {
    std::vector<std::pair<std::string, QColor>> lines;
    for (const OverlayLine& line : m_overlay) lines.emplace_back(line.text, line.hot ? kHot : kText);
    if (m_load != nullptr) {
        lines.emplace_back(std::to_string(m_load->Workers()) + " 个线程正在满负荷运行", kDim);
    }
    if (m_scene != nullptr) {
        lines.emplace_back("已渲染 " + std::to_string(m_scene->Frames()) + " 帧 (" + m_scene->Renderer() + ")", kDim);
    }
    for (const std::string& note : m_notes) lines.emplace_back(note, kHot);

    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    int width = 0;
    for (const auto& line : lines) width = std::max(width, metrics.horizontalAdvance(FromUtf8(line.first)));
    // With 4 lines the panel is 4 * 22 + 12 = 100 pixels tall and the widest text plus 24 wide.
    const QRect panel(kMargin, kMargin, width + 2 * kMargin, static_cast<int>(lines.size()) * kLineHeight + kMargin);
    painter.fillRect(panel, kPanel);
    // Starting half a margin down leaves 6 pixels above the first row and 6 below the last.
    int y = panel.top() + kMargin / 2;
    for (const auto& [text, colour] : lines) {
        painter.setPen(colour);
        painter.drawText(QRect(panel.left() + kMargin, y, width + kMargin, kLineHeight), Qt::AlignVCenter,
                         FromUtf8(text));
        y += kLineHeight;
    }
}

void TStressWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Esc closes the window the same way its close button does.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tessel::stress
