/*
 * Keeps a progress range, a position held inside it, and a status that picks the pair of pictures
 * drawn. Setters store and repaint. Painting stretches the background over the whole control and
 * the bar over the rectangle ui::ProgressFill returns for the range, position, direction and
 * border width.
 */
#include "ui/TKXProgressBar.h"

#include <algorithm>

#include <QPainter>

#include "ui/SkinControlRules.h"

namespace tessel {

TKXProgressBar::TKXProgressBar(QWidget* parent)
    : QWidget(parent),
      SkinPictureSlots(*this, {"progress_bg", "progress_bar", "progress_warn_bg", "progress_warn_bar",
                               "progress_error_bg", "progress_error_bar"}) {
    resize(160, 14);
}

void TKXProgressBar::SetStatus(Status status) {
    m_status = status;
    update();
}

void TKXProgressBar::SetRange(int min, int max) {
    m_min = min;
    m_max = max;
    // Every range change clamps the position again: position 80 after SetMax(50) becomes 50.
    m_position = ui::ClampToRange(m_position, m_min, m_max);
    update();
}

void TKXProgressBar::SetMin(int min) {
    // Range 0 to 100 followed by SetMin(150) gives 150 to 150.
    SetRange(min, std::max(min, m_max));
}

void TKXProgressBar::SetMax(int max) {
    // With min 0, SetMax(-10) gives -10 to -10.
    SetRange(std::min(m_min, max), max);
}

void TKXProgressBar::SetPosition(int position) {
    m_position = ui::ClampToRange(position, m_min, m_max);
    update();
}

void TKXProgressBar::SetReflect(bool reflect) {
    m_reflect = reflect;
    update();
}

void TKXProgressBar::SetBorderWidth(int width) {
    m_borderWidth = width;
    update();
}

void TKXProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Status value s picks slots 2s and 2s+1, so Warn (1) draws slots 2 and 3.
    const std::size_t background = static_cast<std::size_t>(m_status) * 2;
    DrawStretched(painter, Picture(background), rect());
    const ui::Rect filled = ui::ProgressFill(FromQt(rect()), m_min, m_max, m_position, m_reflect, m_borderWidth);
    DrawStretched(painter, Picture(background + 1), ToQt(filled));
}

}  // namespace tessel
