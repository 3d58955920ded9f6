#include "CompanionPump.h"

#include <QMetaObject>

namespace tessel::companion {

CompanionPump::CompanionPump() {
    // The wake function runs on whichever thread posted (the window host's); the queued call lands
    // on the GUI thread.
    m_loop = std::make_unique<platform::MessageLoop>([this] {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_loop->Pump(); }, Qt::QueuedConnection);
    });
}

CompanionPump::~CompanionPump() = default;

}  // namespace tessel::companion
