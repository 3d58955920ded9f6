#include "ui/QuitOnTermination.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/TerminationRequest.h"

namespace tessel {

QuitOnTermination::QuitOnTermination(std::function<void()> beforeQuit) {
    platform::OnTerminationRequest([beforeQuit = std::move(beforeQuit)] {
        // Called on a platform thread: the quit is queued to the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [beforeQuit] {
                if (beforeQuit) beforeQuit();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    });
}

QuitOnTermination::~QuitOnTermination() {
    platform::OnTerminationRequest({});
}

}  // namespace tessel
