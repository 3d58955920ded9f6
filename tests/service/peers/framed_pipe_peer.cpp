// Peer of the pipe transport tests: serves the pipe NAME with the framing of the pipe client.
//   framed_pipe_peer echo NAME   prints "ready", then sends every message of one client back
//                                until the client leaves
//   framed_pipe_peer hold NAME   prints "ready", then "connected" when a client came, then waits
//                                (the test kills it)
#include <chrono>
#include <iostream>
#include <span>
#include <string>
#include <thread>

#include "platform/Pipe.h"
#include "platform/ProcessInit.h"
#include "service/PipeServerConnection.h"

int main(int argc, char** argv) {
    using namespace tessel;
    platform::InitProcess("framed_pipe_peer");
    if (argc != 3) return 2;
    const std::string mode = argv[1];
    const auto listener = platform::PipeListener::Create(argv[2]);
    if (!listener) return 3;
    std::cout << "ready" << std::endl;
    const auto connection = PipeServerConnection::Accept(*listener, std::chrono::seconds(20));
    if (!connection) return 4;
    if (mode == "hold") {
        std::cout << "connected" << std::endl;
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (mode != "echo") return 2;
    std::span<const std::uint8_t> message;
    for (;;) {
        const platform::PipeResult received = connection->Receive(message);
        if (received == platform::PipeResult::Closed) return 0;
        if (received != platform::PipeResult::Ok) return 5;
        if (connection->Send(message) != platform::PipeResult::Ok) return 6;
    }
}
