#include "ui/DialogParts.h"

#include <optional>

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include "ui/QtText.h"

namespace tessel {
namespace {

class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && m_onClick) m_onClick();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClick;
};

class WindowDragger : public QObject {
public:
    explicit WindowDragger(QWidget* handle) : QObject(handle), m_handle(handle) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_handle) return false;
        QWidget* window = m_handle->window();
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                const auto* press = static_cast<QMouseEvent*>(event);
                if (press->button() == Qt::LeftButton) m_offset = press->globalPosition().toPoint() - window->pos();
                break;
            }
            case QEvent::MouseMove: {
                const auto* move = static_cast<QMouseEvent*>(event);
                if (m_offset && (move->buttons() & Qt::LeftButton)) {
                    window->move(move->globalPosition().toPoint() - *m_offset);
                }
                break;
            }
            case QEvent::MouseButtonRelease:
                m_offset.reset();
                break;
            default:
                break;
        }
        return false;
    }

private:
    QWidget* m_handle;
    std::optional<QPoint> m_offset;
};

}  // namespace

QLabel* PlainLabel(std::string_view text, QWidget* parent, const char* name) {
    auto* label = new QLabel(Text(text), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void OnClick(QWidget* widget, std::function<void()> clicked) {
    widget->installEventFilter(new ClickFilter(widget, std::move(clicked)));
}

void DragWindowBy(QWidget* handle) {
    handle->installEventFilter(new WindowDragger(handle));
}

}  // namespace tessel
