#include "ui/QtMessagePump.h"

#include <QMetaObject>
#include <QPointer>

namespace tessel {

QtMessagePump::QtMessagePump(QObject* parent) : QObject(parent) {
    // The wake function may run on any thread; the queued call lands on this object's thread.
    m_loop = std::make_unique<platform::MessageLoop>([this] {
        QMetaObject::invokeMethod(
            this, [this] { m_loop->Pump(); }, Qt::QueuedConnection);
    });
}

QtMessagePump::~QtMessagePump() = default;

}  // namespace tessel
