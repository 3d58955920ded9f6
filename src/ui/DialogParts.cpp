/*
 * Builds the parts that dialogs share: plain labels and a caption bar with a close cross. Two
 * event filters add click and drag handling. `ClickFilter` and `WindowDragger` are each parented
 * to the widget they watch, so they are deleted with it. Neither filter ever consumes an event, so
 * the widget still handles it as usual.
 */
#include "ui/DialogParts.h"

#include <optional>

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include "ui/QtText.h"

namespace tessel {
namespace {

class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Any button's release counts as a click, and with no callback nothing happens.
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
        // Events of other objects the filter might be installed on are ignored.
        if (watched != m_handle) return false;
        QWidget* window = m_handle->window();
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                const auto* press = static_cast<QMouseEvent*>(event);
                // The offset is the press point relative to the window's top-left corner. For
                // example, a press at (500,300) with the window at (400,250) stores (100,50). A
                // later move to (520,310) then places the window at (420,260).
                if (press->button() == Qt::LeftButton) m_offset = press->globalPosition().toPoint() - window->pos();
                break;
            }
            case QEvent::MouseMove: {
                const auto* move = static_cast<QMouseEvent*>(event);
                // The window moves only after a left press was recorded and while the left button
                // is still held.
                if (m_offset && (move->buttons() & Qt::LeftButton)) {
                    window->move(move->globalPosition().toPoint() - *m_offset);
                }
                break;
            }
            case QEvent::MouseButtonRelease:
                // Any release ends the drag, so the next move without a new press does nothing.
                m_offset.reset();
                break;
            default:
                break;
        }
        // Always false, so the handle still gets presses and clicks.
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
    // Plain text keeps any markup in `text` from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* DialogCaptionBar(QDialog* dialog, bool withLogo, std::initializer_list<CaptionText> texts) {
    auto* caption = new QWidget(dialog);
    caption->setObjectName("pnlCaption");
    caption->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(caption);
    // The left margin is smaller when the logo sits at the edge.
    row->setContentsMargins(withLogo ? 6 : 8, 4, 4, 4);
    if (withLogo) {
        auto* logo = new QLabel(caption);
        logo->setObjectName("imgLogo");
        logo->setPixmap(QPixmap(":/skin/TrayIcon.png").scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        row->addWidget(logo);
    }
    for (const CaptionText& text : texts) row->addWidget(PlainLabel(text.text, caption, text.name));
    row->addStretch(1);
    auto* close = new QPushButton(QString::fromUtf8("×"), caption);
    close->setObjectName("btnClose");
    close->setFlat(true);
    close->setFixedSize(22, 20);
    // The cross goes through `reject`, so a dialog that overrides it, as `TWIFIForm` does while
    // busy, can refuse to close.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    return caption;
}

void OnClick(QWidget* widget, std::function<void()> clicked) {
    // The filter is parented to the widget, so it is deleted with it.
    widget->installEventFilter(new ClickFilter(widget, std::move(clicked)));
}

void DragWindowBy(QWidget* handle) {
    handle->installEventFilter(new WindowDragger(handle));
}

}  // namespace tessel
