// Peer of the pipe tests: connects to the pipe NAME, prints "connected", and sends every message
// back until it receives "quit" or the pipe closes.
//   pipe_peer echo NAME
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Pipe.h"
#include "platform/ProcessInit.h"

int main(int argc, char** argv) {
    using namespace tessel::platform;
    InitProcess("pipe_peer");
    if (argc != 3 || std::string(argv[1]) != "echo") return 2;
    const auto connection = ConnectPipe(argv[2], std::chrono::seconds(20));
    if (!connection) return 3;
    std::cout << "connected" << std::endl;
    std::vector<std::uint8_t> message;
    for (;;) {
        const PipeResult received = connection->Receive(message);
        if (received == PipeResult::Closed) return 0;
        if (received != PipeResult::Ok) return 4;
        if (std::string(message.begin(), message.end()) == "quit") return 0;
        if (connection->Send(message) != PipeResult::Ok) return 5;
    }
}
