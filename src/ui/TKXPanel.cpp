#include "ui/TKXPanel.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

namespace tessel {

TKXPanel::TKXPanel(QWidget* parent) : QWidget(parent) {}

void TKXPanel::SetColor(const QColor& colour) {
    m_colour = colour;
    update();
}

void TKXPanel::SetBorderColor(const QColor& colour) {
    m_borderColour = colour;
    update();
}

void TKXPanel::SetBorderWidth(int width) {
    m_borderWidth = std::max(width, 0);
    update();
}

void TKXPanel::SetRoundRect(bool round) {
    m_roundRect = round;
    update();
}

void TKXPanel::SetRoundSize(int size) {
    m_roundSize = std::max(size, 0);
    update();
}

void TKXPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, m_roundRect);
    painter.setPen(Qt::NoPen);
    // The border is the ring between the outline and the outline moved in by its width, filled
    // rather than stroked, so it lies whole inside the panel at any width.
    const qreal radius = m_roundRect ? m_roundSize : 0;
    const QRectF outer(rect());
    const QRectF inner = outer.adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    const qreal innerRadius = std::max<qreal>(radius - m_borderWidth, 0);
    QPainterPath outline;
    outline.addRoundedRect(outer, radius, radius);
    QPainterPath field;
    if (inner.isValid()) field.addRoundedRect(inner, innerRadius, innerRadius);
    painter.fillPath(outline.subtracted(field), m_borderColour);
    painter.fillPath(field, m_colour);
}

}  // namespace tessel
