#pragma once
// Runs a MessageLoop on Qt's event loop: posted messages are delivered on the GUI thread, in
// posting order, between Qt's own events.
#include <memory>

#include <QObject>

#include "platform/MessageLoop.h"

namespace tessel {

class QtMessagePump : public QObject {
    Q_OBJECT
public:
    explicit QtMessagePump(QObject* parent = nullptr);
    ~QtMessagePump() override;

    platform::MessageLoop& Loop() { return *m_loop; }

private:
    std::unique_ptr<platform::MessageLoop> m_loop;
};

}  // namespace tessel
