// The other process of the window directory tests.
//
//   window_peer serve CLASS CAPTION   publishes a window and answers:
//       0x401 (wParam = a window): posts 0x402 back to that window with lParam + 1
//       WM_COPYDATA: returns the payload length, then sends the payload reversed back to the
//                    sender window (wParam) as WM_COPYDATA with dwData + 1
//       0x410: ends the program
//   window_peer hang CLASS            publishes a window and never pumps (a hung process)
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/MessageLoop.h"
#include "platform/ProcessInit.h"
#include "platform/WindowDirectory.h"

using namespace tessel::platform;

namespace {

constexpr std::uint32_t kEcho = WM_USER + 1;
constexpr std::uint32_t kEchoReply = WM_USER + 2;
constexpr std::uint32_t kSendBack = WM_USER + 3;
constexpr std::uint32_t kQuit = WM_USER + 0x10;

struct PendingCopy final : MessageParameter {
    WindowHandle target = 0;
    std::uint64_t dwData = 0;
    std::vector<std::uint8_t> bytes;
};

}  // namespace

int main(int argc, char** argv) {
    InitProcess("window_peer");
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    MessageLoop loop;
    WindowDirectory directory(loop);

    if (mode == "hang") {
        directory.SetHungLimit(std::chrono::milliseconds(100));
        if (directory.CreateWindow(argv[2], "hung", [](WindowMessage&) { return 0; }) == 0) return 3;
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 0;
    }
    if (mode != "serve" || argc < 4) return 2;

    bool quit = false;
    WindowHandle self = 0;
    self = directory.CreateWindow(argv[2], argv[3], [&](WindowMessage& m) -> std::int64_t {
        switch (m.message) {
            case kEcho:
                directory.PostMessage(static_cast<WindowHandle>(m.wParam), kEchoReply, 0, m.lParam + 1);
                return 0;
            case WM_COPYDATA: {
                const auto* data = m.Parameter<CopyData>();
                if (!data) return -1;
                // Answer later: a send back from inside this handler would wait on a sender that
                // is itself waiting for this handler.
                auto pending = std::make_unique<PendingCopy>();
                pending->target = static_cast<WindowHandle>(m.wParam);
                pending->dwData = data->dwData + 1;
                pending->bytes.assign(data->payload.rbegin(), data->payload.rend());
                loop.PostMessage(self, kSendBack, 0, 0, std::move(pending));
                return static_cast<std::int64_t>(data->payload.size());
            }
            case kSendBack: {
                const auto* pending = m.Parameter<PendingCopy>();
                directory.SendCopyData(pending->target, self, pending->dwData, pending->bytes,
                                       std::chrono::milliseconds(2000));
                return 0;
            }
            case kQuit:
                quit = true;
                return 0;
            default:
                return 0;
        }
    });
    if (self == 0) return 3;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!quit && std::chrono::steady_clock::now() < deadline) loop.PumpFor(std::chrono::milliseconds(100));
    return quit ? 0 : 4;
}
