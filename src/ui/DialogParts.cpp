#include "ui/DialogParts.h"

#include <optional>

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include "ui/QtText.h"

namespace tessel {
namespace {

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

void DragWindowBy(QWidget* handle) {
    handle->installEventFilter(new WindowDragger(handle));
}

}  // namespace tessel
