// Peer of the named event tests.
//   event_peer wait NAME TIMEOUT_MS   opens NAME, prints "ready", waits; exit 0 when signalled,
//                                     1 on time-out
//   event_peer set NAME               opens NAME and sets it
#include <chrono>
#include <iostream>
#include <string>

#include "platform/NamedEvent.h"
#include "platform/ProcessInit.h"

int main(int argc, char** argv) {
    using tessel::platform::NamedEvent;
    tessel::platform::InitProcess("event_peer");
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    const auto event = NamedEvent::Open(argv[2]);
    if (!event) return 3;
    if (mode == "set") {
        event->Set();
        return 0;
    }
    if (mode != "wait" || argc != 4) return 2;
    std::cout << "ready" << std::endl;
    switch (event->Wait(std::chrono::milliseconds(std::stol(argv[3])))) {
        case NamedEvent::WaitResult::Signalled:
            return 0;
        case NamedEvent::WaitResult::TimedOut:
            return 1;
        case NamedEvent::WaitResult::Failed:
            break;
    }
    return 4;
}
