#pragma once
// Runs a companion's message loop on Qt's event loop: commands posted to its window by the program
// (or by anyone of the user) are delivered on the GUI thread, between Qt's own events.
#include <memory>

#include <QObject>

#include "platform/MessageLoop.h"

namespace tessel::companion {

class CompanionPump {
public:
    /// Call on the GUI thread after the QApplication exists.
    CompanionPump();
    ~CompanionPump();
    CompanionPump(const CompanionPump&) = delete;
    CompanionPump& operator=(const CompanionPump&) = delete;

    platform::MessageLoop& Loop() { return *m_loop; }

private:
    QObject m_context;  // the queued pumps run in its thread; declared first, so it goes last
    std::unique_ptr<platform::MessageLoop> m_loop;
};

}  // namespace tessel::companion
