// kestrix-client: connects to the hardware service as the program does and prints every record
// it sends, decoded. "--once" prints one detection and exits; "--smart N" asks for the health of
// disk N; "--watch" only registers and prints the live samples.
#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "engine/RecordPrinter.h"
#include "platform/Pipe.h"
#include "platform/ProcessInit.h"
#include "platform/TerminationRequest.h"
#include "service/HardwareRecords.h"
#include "service/PipeServerConnection.h"
#include "service/ServicePipeMessage.h"

namespace {

using namespace tessel;
using namespace std::chrono_literals;

constexpr char kUsage[] =
    "usage: kestrix-client [--once | --watch | --smart DISK]\n"
    "  (default) run a detection and print every record until interrupted\n"
    "  --once        run a detection, print it and exit after record 255\n"
    "  --watch       print the live samples only\n"
    "  --smart DISK  print the health record of disk DISK and exit\n";

enum class Mode { Detect, Once, Watch, Smart };

struct Arguments {
    Mode mode = Mode::Detect;
    std::int32_t disk = 0;
};

// Later options override earlier ones, so "--once --watch" ends in Watch mode. An unknown option,
// or --smart as the last word with no value, invalidates the whole command line.
std::optional<Arguments> Parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--once") {
            arguments.mode = Mode::Once;
        } else if (option == "--watch") {
            arguments.mode = Mode::Watch;
        } else if (option == "--smart" && i + 1 < argc) {
            arguments.mode = Mode::Smart;
            const std::string value = argv[++i];
            // The disk must be a whole decimal int32. The end check rejects "3x", and from_chars
            // itself rejects leading spaces, a '+' and values out of range.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), arguments.disk);
            if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

// The client reacts to records in arrival order. A registration supplies the id that later
// requests carry. Begin sends the request of the mode once the service is ready, and Handle
// decides when the session is over.
class Client {
public:
    Client(PipeServerConnection& connection, Arguments arguments) : m_connection(connection), m_arguments(arguments) {}

    // Handles one record; false when the client is done.
    bool Handle(std::int32_t type, std::span<const std::uint8_t> payload) {
        // Every record is printed before it is acted on, including the one that ends the client.
        std::cout << service::FormatRecord(type, payload) << std::flush;
        switch (type) {
            case static_cast<std::int32_t>(RecordType::Registration): {
                const auto registration = DecodeRegistration(payload);
                // A registration that does not decode is printed but ignored, and the client stays
                // without an id.
                if (!registration) return true;
                m_id = ServiceClientId{registration->clientIdPart1, registration->clientIdPart2};
                // A busy service is asked again once it says it is free.
                if (registration->readyFlag.value_or(1) != 0) Begin();
                return true;
            }
            case kChallengeRecordType:
                // A challenge that decodes is answered at once. One that does not decode gets no
                // answer.
                if (const auto answer = DecodeChallenge(payload)) Send(*answer);
                return true;
            case static_cast<std::int32_t>(RecordType::ServiceNotBusy):
                if (!m_begun) Begin();
                return true;
            case static_cast<std::int32_t>(RecordType::DetectionFinished):
                // Only --once stops on this record, after sending code 2. The default mode keeps
                // printing.
                if (m_arguments.mode == Mode::Once) {
                    Send(2);
                    return false;
                }
                return true;
            case static_cast<std::int32_t>(RecordType::SmartReply):
                // The disk-health reply ends the client only in --smart mode.
                return m_arguments.mode != Mode::Smart;
            default:
                return true;
        }
    }

private:
    // --watch sends nothing here and only listens for what the service pushes.
    void Begin() {
        m_begun = true;
        if (m_arguments.mode == Mode::Smart) {
            std::vector<std::uint8_t> index(4);
            // The disk index goes out as four bytes, lowest first: disk 258 becomes 02 01 00 00.
            for (std::size_t i = 0; i < 4; ++i) index[i] = static_cast<std::uint8_t>(m_arguments.disk >> (8 * i));
            Send(5, index);
        } else if (m_arguments.mode != Mode::Watch) {
            Send(1);
        }
    }
    void Send(std::int32_t code, std::span<const std::uint8_t> payload = {}) {
        // Until a registration has given an id, requests go out bare.
        const auto message = m_id ? EncodeServiceRequest(*m_id, code, payload) : EncodeBareRequest(code);
        (void)m_connection.Send(message);
    }

    PipeServerConnection& m_connection;
    Arguments m_arguments;
    std::optional<ServiceClientId> m_id;
    // Begin sets this, so a later not-busy record does not repeat the request that a ready
    // registration already sent.
    bool m_begun = false;
};

}  // namespace

int main(int argc, char** argv) {
    platform::InitProcess("kestrix-client");
    const auto arguments = Parse(argc, argv);
    if (!arguments) {
        std::cerr << kUsage;
        return 2;
    }
    // This waits up to 5 seconds for the service's pipe to accept the connection.
    auto pipe = platform::ConnectPipe("kestrixservice", 5s);
    if (!pipe) {
        std::cerr << "kestrix-client: cannot reach the hardware service (is KestrixService.exe running?)\n";
        return 1;
    }
    platform::WatchTerminationRequests();
    PipeServerConnection connection(std::move(pipe));
    Client client(connection, *arguments);
    // A detection or a disk-health reply that does not come within a minute will not come.
    const bool bounded = arguments->mode == Mode::Once || arguments->mode == Mode::Smart;
    // The deadline is fixed before the first receive. It therefore bounds the whole session,
    // registration and any busy wait included.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!platform::TerminationRequested()) {
        if (bounded && std::chrono::steady_clock::now() > deadline) {
            std::cerr << "kestrix-client: the service did not finish in time\n";
            return 1;
        }
        std::span<const std::uint8_t> message;
        // The short 200 ms wait lets the loop check the deadline and the termination request
        // between messages.
        const platform::PipeResult result = connection.Receive(message, 200ms);
        if (result == platform::PipeResult::TimedOut) continue;
        if (result != platform::PipeResult::Ok) {
            std::cerr << "kestrix-client: the service closed the connection\n";
            // In the unbounded modes a closed connection is a normal end. For --once and --smart
            // it means the awaited answer never came.
            return bounded ? 1 : 0;
        }
        const auto record = DecodeServiceRecord(message);
        if (!record) {
            std::cerr << "kestrix-client: a malformed message of " << message.size() << " bytes was dropped\n";
            // A malformed message is reported and skipped, and the connection stays open.
            continue;
        }
        // In --once and --smart mode, Handle returning false is the only way to exit with 0.
        if (!client.Handle(record->type, record->payload)) return 0;
    }
    return 0;
}
