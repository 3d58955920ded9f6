#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/IpcPeerProcess.h"
#include "platform/Pipe.h"
#include "platform/RuntimeRoot.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

using test::IpcPeerProcess;
using test::kPeerWait;
using namespace std::chrono_literals;

constexpr std::size_t k64KiB = std::size_t{64} * 1024;

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Contents that differ between messages, so a message split or glued to another shows.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return bytes;
}

// A socket address for a path of a test's temp folder (short enough for sun_path).
sockaddr_un AddressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(path.native().size(), sizeof(address.sun_path)) << path;
    path.native().copy(address.sun_path, sizeof(address.sun_path) - 1);
    return address;
}

std::optional<std::vector<std::uint8_t>> ReceiveOne(PipeConnection& connection) {
    std::vector<std::uint8_t> message;
    const PipeResult result = connection.Receive(message, kPeerWait);
    if (result != PipeResult::Ok) return std::nullopt;
    return message;
}

class PipeTest : public ::testing::Test {
protected:
    // A listener on `name` with one client of this process connected to it.
    void Connect(std::string_view name) {
        m_listener = PipeListener::Create(name);
        ASSERT_TRUE(m_listener);
        m_client = ConnectPipe(name, kPeerWait);
        ASSERT_TRUE(m_client);
        m_server = m_listener->Accept(kPeerWait);
        ASSERT_TRUE(m_server);
    }

    tessel::test::ScopedRuntimeRoot m_root;
    std::unique_ptr<PipeListener> m_listener;
    std::unique_ptr<PipeConnection> m_client;
    std::unique_ptr<PipeConnection> m_server;
};

TEST_F(PipeTest, ListenerIsAPrivateSocketUnderTheRuntimeRoot) {
    ASSERT_NO_FATAL_FAILURE(Connect("Global\\KestrixPipe"));
    const auto path = m_root.Path() / "pipe" / "KestrixPipe";
    EXPECT_EQ(m_listener->Path(), path);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const auto* end : {m_client.get(), m_server.get()}) {
        EXPECT_EQ(end->Peer().pid, ::getpid());
        EXPECT_EQ(end->Peer().uid, ::geteuid());
    }
    m_listener.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PipeTest, MessagesKeepTheirBoundaries) {
    ASSERT_NO_FATAL_FAILURE(Connect("Boundaries"));
    std::vector<std::vector<std::uint8_t>> messages;
    const std::size_t sizes[] = {1, 2, k64KiB, kMaxPipeMessage, 7, 1, k64KiB + 1};
    for (std::size_t size : sizes) messages.push_back(Pattern(size, static_cast<std::uint8_t>(messages.size())));

    // Sent ahead of the reader, so several messages wait in the socket together.
    std::vector<PipeResult> sent;
    std::thread sender([&] {
        for (const auto& message : messages) sent.push_back(m_client->Send(message));
    });
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto received = ReceiveOne(*m_server);
        ASSERT_TRUE(received) << "message " << i;
        EXPECT_TRUE(*received == messages[i])
            << "message " << i << ": " << received->size() << " bytes, " << messages[i].size() << " sent";
    }
    sender.join();
    EXPECT_EQ(sent, std::vector<PipeResult>(messages.size(), PipeResult::Ok));

    EXPECT_EQ(m_server->Send(Bytes("reply")), PipeResult::Ok);
    EXPECT_EQ(ReceiveOne(*m_client), Bytes("reply"));
}

TEST_F(PipeTest, AWriterRunsSeveralWholeMessagesAheadOfItsReader) {
    ASSERT_NO_FATAL_FAILURE(Connect("AheadOfTheReader"));
    // The system's default room holds four messages of this size.
    constexpr int kAhead = 6;
    const auto message = Pattern(k64KiB - 2, 9);
    for (auto [writer, reader] :
         {std::pair{m_client.get(), m_server.get()}, std::pair{m_server.get(), m_client.get()}}) {
        auto written = std::async(std::launch::async, [&, writer = writer] {
            for (int i = 0; i < kAhead; ++i) {
                if (writer->Send(message) != PipeResult::Ok) return false;
            }
            return true;
        });
        EXPECT_EQ(written.wait_for(kPeerWait), std::future_status::ready) << "the writer waited for its reader";
        for (int i = 0; i < kAhead; ++i) EXPECT_TRUE(ReceiveOne(*reader) == message) << "message " << i;
        EXPECT_TRUE(written.get());
    }
}

TEST_F(PipeTest, OversizedAndEmptyMessagesAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Connect("Limits"));
    EXPECT_EQ(m_client->Send(std::vector<std::uint8_t>(kMaxPipeMessage + 1, 1)), PipeResult::TooLarge);
    EXPECT_EQ(m_client->Send({}), PipeResult::Failed);

    // A peer that ignores the limit: its message is dropped whole and the next one still comes.
    const std::vector<std::uint8_t> oversized(kMaxPipeMessage + 1000, 0xEE);
    ASSERT_EQ(::send(m_client->NativeHandle(), oversized.data(), oversized.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(oversized.size()));
    std::vector<std::uint8_t> message;
    EXPECT_EQ(m_server->Receive(message, kPeerWait), PipeResult::TooLarge);
    ASSERT_EQ(m_client->Send(Bytes("after")), PipeResult::Ok);  // fits only once the big one is gone
    EXPECT_EQ(ReceiveOne(*m_server), Bytes("after"));
}

TEST_F(PipeTest, SendManyKeepsEveryMessageWholeAndInOrder) {
    ASSERT_NO_FATAL_FAILURE(Connect("SendMany"));
    // More messages than one system call takes, and more bytes than the socket holds, so the
    // sender waits for the reader part way and goes on from the first message not yet sent.
    std::vector<std::vector<std::uint8_t>> messages;
    const std::size_t sizes[] = {1, 16, k64KiB - 2, 2, kMaxPipeMessage, 7};
    for (std::size_t i = 0; i < 150; ++i)
        messages.push_back(Pattern(sizes[i % std::size(sizes)], static_cast<std::uint8_t>(i)));
    const std::vector<std::span<const std::uint8_t>> views(messages.begin(), messages.end());

    auto sending = std::async(std::launch::async, [&] { return m_client->SendMany(views); });
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto received = ReceiveOne(*m_server);
        ASSERT_TRUE(received) << "message " << i;
        ASSERT_TRUE(*received == messages[i])
            << "message " << i << ": " << received->size() << " bytes, " << messages[i].size() << " sent";
    }
    EXPECT_EQ(sending.get(), PipeResult::Ok);
    EXPECT_EQ(m_client->SendMany({}), PipeResult::Ok);

    // A list with a message Send would refuse sends nothing at all, wherever that message stands.
    const auto small = Bytes("small");
    const std::vector<std::uint8_t> empty;
    const std::vector<std::uint8_t> oversized(kMaxPipeMessage + 1, 1);
    const std::vector<std::span<const std::uint8_t>> withEmpty = {small, small, empty};
    const std::vector<std::span<const std::uint8_t>> withOversized = {small, oversized, small};
    EXPECT_EQ(m_client->SendMany(withEmpty), PipeResult::Failed);
    EXPECT_EQ(m_client->SendMany(withOversized), PipeResult::TooLarge);
    std::vector<std::uint8_t> message;
    EXPECT_EQ(m_server->Receive(message, 30ms), PipeResult::TimedOut);

    // The peer gone (no SIGPIPE), and the own end shut down.
    m_server->Shutdown();
    const std::vector<std::span<const std::uint8_t>> two = {small, small};
    EXPECT_EQ(m_client->SendMany(two), PipeResult::Closed);
    m_client->Shutdown();
    EXPECT_EQ(m_client->SendMany(two), PipeResult::Closed);
}

TEST_F(PipeTest, ReceiveTimesOutAndTheConnectionStaysUsable) {
    ASSERT_NO_FATAL_FAILURE(Connect("Quiet"));
    std::vector<std::uint8_t> message;
    EXPECT_EQ(m_server->Receive(message, 30ms), PipeResult::TimedOut);
    EXPECT_EQ(m_server->Receive(message, 0ms), PipeResult::TimedOut);
    ASSERT_EQ(m_client->Send(Bytes("late")), PipeResult::Ok);
    EXPECT_EQ(ReceiveOne(*m_server), Bytes("late"));
}

TEST_F(PipeTest, ReceiveIntoTakesWholeMessagesAndDropsOnesThatDoNotFit) {
    ASSERT_NO_FATAL_FAILURE(Connect("Into"));
    const auto exact = Pattern(k64KiB, 1);
    const auto small = Pattern(100, 2);
    const auto tooLong = Pattern(k64KiB + 1, 3);
    for (const auto* message : {&exact, &small, &tooLong, &small}) ASSERT_EQ(m_client->Send(*message), PipeResult::Ok);

    // Without a time-out recv waits by itself; the buffer is filled in place, nothing past the message.
    std::vector<std::uint8_t> buffer(k64KiB, 0xAA);
    std::size_t received = 1;
    ASSERT_EQ(m_server->ReceiveInto(buffer, received), PipeResult::Ok);
    EXPECT_EQ(received, exact.size());
    EXPECT_EQ(buffer, exact);

    std::fill(buffer.begin(), buffer.end(), 0xAA);
    ASSERT_EQ(m_server->ReceiveInto(buffer, received, kPeerWait), PipeResult::Ok);
    ASSERT_EQ(received, small.size());
    EXPECT_TRUE(std::equal(small.begin(), small.end(), buffer.begin()));
    EXPECT_EQ(buffer[small.size()], 0xAA);

    // One byte too long: dropped whole, so the next message comes intact rather than its tail.
    EXPECT_EQ(m_server->ReceiveInto(buffer, received), PipeResult::TooLarge);
    EXPECT_EQ(received, 0u);
    ASSERT_EQ(m_server->ReceiveInto(std::span(buffer).first(small.size()), received), PipeResult::Ok);
    EXPECT_EQ(received, small.size());
    EXPECT_TRUE(std::equal(small.begin(), small.end(), buffer.begin()));

    EXPECT_EQ(m_server->ReceiveInto(buffer, received, 30ms), PipeResult::TimedOut);
    EXPECT_EQ(m_server->ReceiveInto(buffer, received, 0ms), PipeResult::TimedOut);
    // A zero time-out still takes a message that is there (a local send queues it at the peer).
    ASSERT_EQ(m_client->Send(small), PipeResult::Ok);
    ASSERT_EQ(m_server->ReceiveInto(buffer, received, 0ms), PipeResult::Ok);
    EXPECT_EQ(received, small.size());

    // The plain Receive without a time-out waits in the same way.
    ASSERT_EQ(m_client->Send(small), PipeResult::Ok);
    std::vector<std::uint8_t> message;
    ASSERT_EQ(m_server->Receive(message), PipeResult::Ok);
    EXPECT_EQ(message, small);
}

TEST_F(PipeTest, ShutdownWakesABlockedReceiveIntoAndDropsWhatIsQueued) {
    ASSERT_NO_FATAL_FAILURE(Connect("IntoShutdown"));
    std::vector<std::uint8_t> buffer(64);
    auto receiving = std::async(std::launch::async, [&] {
        std::size_t received = 0;
        return m_server->ReceiveInto(buffer, received);
    });
    std::this_thread::sleep_for(20ms);  // lets the receive block first; it must end either way
    m_server->Shutdown();
    if (receiving.wait_for(kPeerWait) != std::future_status::ready) {
        ADD_FAILURE() << "Shutdown did not wake ReceiveInto";
        (void)m_client->Send(Bytes("unblock"));
    }
    EXPECT_EQ(receiving.get(), PipeResult::Closed);
    std::size_t received = 0;
    EXPECT_EQ(m_server->ReceiveInto(buffer, received), PipeResult::Closed);
    EXPECT_EQ(m_client->Send(Bytes("gone")), PipeResult::Closed);

    // A message already queued when its end shuts down is not delivered either.
    ASSERT_NO_FATAL_FAILURE(Connect("IntoQueued"));
    ASSERT_EQ(m_client->Send(Bytes("queued")), PipeResult::Ok);
    m_server->Shutdown();
    EXPECT_EQ(m_server->ReceiveInto(buffer, received), PipeResult::Closed);
}

TEST_F(PipeTest, ConnectWaitsForTheListenerToAppear) {
    EXPECT_FALSE(ConnectPipe("Absent", 30ms));
    EXPECT_FALSE(ConnectPipe("Absent", 0ms));

    std::unique_ptr<PipeListener> late;
    std::thread starter([&] {
        std::this_thread::sleep_for(50ms);
        late = PipeListener::Create("Late");
    });
    auto client = ConnectPipe("Late", kPeerWait);
    starter.join();
    ASSERT_TRUE(late);
    ASSERT_TRUE(client);
    auto server = late->Accept(kPeerWait);
    ASSERT_TRUE(server);
    ASSERT_EQ(client->Send(Bytes("hello")), PipeResult::Ok);
    EXPECT_EQ(ReceiveOne(*server), Bytes("hello"));
}

TEST_F(PipeTest, ShutdownWakesABlockedReceiveAndEndsBothSides) {
    ASSERT_NO_FATAL_FAILURE(Connect("Receive"));
    auto receiving = std::async(std::launch::async, [&] {
        std::vector<std::uint8_t> message;
        return m_server->Receive(message);
    });
    std::this_thread::sleep_for(20ms);  // lets the Receive block first; it must end either way
    m_server->Shutdown();
    if (receiving.wait_for(kPeerWait) != std::future_status::ready) {
        ADD_FAILURE() << "Shutdown did not wake Receive";
        (void)m_client->Send(Bytes("unblock"));
    }
    EXPECT_EQ(receiving.get(), PipeResult::Closed);

    // A message that arrives after Shutdown is not delivered, and the other end sees the close.
    std::vector<std::uint8_t> message;
    EXPECT_EQ(m_server->Receive(message, kPeerWait), PipeResult::Closed);
    EXPECT_EQ(m_client->Receive(message, kPeerWait), PipeResult::Closed);
    EXPECT_EQ(m_client->Send(Bytes("gone")), PipeResult::Closed);
}

TEST_F(PipeTest, ShutdownWakesABlockedAcceptAndLaterAcceptsReturnAtOnce) {
    auto listener = PipeListener::Create("Accept");
    ASSERT_TRUE(listener);
    auto accepting = std::async(std::launch::async, [&] { return listener->Accept(); });
    std::this_thread::sleep_for(20ms);
    listener->Shutdown();
    std::unique_ptr<PipeConnection> unblocker;
    if (accepting.wait_for(kPeerWait) != std::future_status::ready) {
        ADD_FAILURE() << "Shutdown did not wake Accept";
        unblocker = ConnectPipe("Accept", kPeerWait);
    }
    EXPECT_FALSE(accepting.get());

    // Even with a client waiting, a shut-down listener accepts nothing and does not block.
    auto client = ConnectPipe("Accept", kPeerWait);
    ASSERT_TRUE(client);
    EXPECT_FALSE(listener->Accept());
}

TEST_F(PipeTest, AcceptPausesWhileNoDescriptorIsLeftAndKeepsTheConnectionQueued) {
    auto listener = PipeListener::Create("Descriptors");
    ASSERT_TRUE(listener);
    auto client = ConnectPipe("Descriptors", kPeerWait);
    ASSERT_TRUE(client);
    // The descriptor table runs out in a child process, so that this one keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        rlimit saved{};
        ::getrlimit(RLIMIT_NOFILE, &saved);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit none = saved;
        none.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &none);
        if (listener->Accept(0ms)) failures |= 1;                 // no descriptor for it
        if (listener->PausedFor() <= 0ms) failures |= 2;          // pollers leave the listener out
        if (listener->PausedFor() > kAcceptPause) failures |= 4;  // for a pause, not for good
        if (listener->Accept(0ms)) failures |= 8;
        ::setrlimit(RLIMIT_NOFILE, &saved);
        // The pause is waited out and the connection was kept queued, not lost.
        const auto accepted = listener->Accept(kPeerWait);
        if (!accepted || accepted->Peer().pid != ::getppid()) failures |= 16;
        if (listener->PausedFor() != 0ms) failures |= 32;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits)";
}

TEST_F(PipeTest, PeerProcessGoneReadsAsClosed) {
    auto listener = PipeListener::Create("Echo");
    ASSERT_TRUE(listener);
    auto peer = IpcPeerProcess::Start("pipe_peer", {"echo", "Echo"});
    ASSERT_TRUE(peer);
    auto server = listener->Accept(kPeerWait);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Peer().pid, peer->Pid());
    EXPECT_EQ(peer->ReadLine(), "connected");

    for (const auto& message : {Bytes("ping"), Pattern(k64KiB, 9)}) {
        ASSERT_EQ(server->Send(message), PipeResult::Ok);
        EXPECT_EQ(ReceiveOne(*server), message);
    }

    peer->Kill();
    std::vector<std::uint8_t> message;
    EXPECT_EQ(server->Receive(message, kPeerWait), PipeResult::Closed);
    EXPECT_EQ(server->Send(Bytes("anyone?")), PipeResult::Closed);  // and no SIGPIPE
}

TEST_F(PipeTest, StaleSocketIsReplacedAndALiveNameIsRefused) {
    const auto path = RuntimeObjectPath("pipe", "Stale");
    ASSERT_TRUE(path);
    {
        // A listener that died: its socket file stays, and nothing accepts on it.
        const UniqueFd dead(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        const sockaddr_un address = AddressOf(*path);
        ASSERT_EQ(::bind(dead.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(dead.Get(), 1), 0);
    }
    ASSERT_TRUE(std::filesystem::is_socket(*path));

    auto listener = PipeListener::Create("Stale");
    ASSERT_TRUE(listener);
    EXPECT_FALSE(PipeListener::Create("Stale"));
    EXPECT_FALSE(PipeListener::Create("Global\\Stale"));

    // The refused second listener left the first one's socket in place.
    auto client = ConnectPipe("Stale", kPeerWait);
    ASSERT_TRUE(client);

    // A listener never removes a socket file that is not its own any more.
    ASSERT_TRUE(std::filesystem::remove(*path));
    auto replacement = PipeListener::Create("Stale");
    ASSERT_TRUE(replacement);
    listener.reset();
    EXPECT_TRUE(std::filesystem::is_socket(*path));
    EXPECT_TRUE(ConnectPipe("Stale", kPeerWait));
}

TEST_F(PipeTest, AFileThatIsNotASocketIsLeftAlone) {
    const auto path = RuntimeObjectPath("pipe", "Taken");
    ASSERT_TRUE(path);
    tessel::test::WriteFile(*path, "data");
    EXPECT_FALSE(PipeListener::Create("Taken"));
    EXPECT_EQ(tessel::test::ReadFile(*path), "data");
}

// Runs a tool with an argument array (no shell) and returns its exit code, -1 when it did not run.
int RunTool(std::vector<std::string> words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A throw-away system user that exists for one test, so a real process of another uid can try
// the pipe. It is removed in TearDown, which runs also when the test fails.
class ForeignUserPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "creating a second user needs root";
        }
        if (::access("/usr/sbin/useradd", X_OK) != 0 || ::access("/usr/sbin/userdel", X_OK) != 0) {
            GTEST_SKIP() << "useradd/userdel are not installed";
        }
        m_name = "tessel-peer-" + std::to_string(::getpid());
        int exitCode = -1;
        // useradd gives up when another one holds the password file lock (exit 10); a user left
        // by a killed run of this test with the same pid (exit 9) is removed first.
        for (int attempt = 0; attempt < 50; ++attempt) {
            exitCode =
                RunTool({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", m_name});
            if (exitCode == 9) RunTool({"/usr/sbin/userdel", m_name});
            if (exitCode != 9 && exitCode != 10) break;
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_EQ(exitCode, 0) << "useradd " << m_name;
        m_created = true;
        const passwd* user = ::getpwnam(m_name.c_str());
        ASSERT_NE(user, nullptr);
        m_uid = user->pw_uid;
        m_gid = user->pw_gid;
        ASSERT_NE(m_uid, 0u);
    }

    void TearDown() override {
        if (m_created) {
            EXPECT_EQ(RunTool({"/usr/sbin/userdel", m_name}), 0) << "userdel " << m_name;
        }
    }

    // Forks a child that becomes the throw-away user and runs `body`, which may use only system
    // calls (the parent may have threads) and must end with _exit.
    template <typename Body>
    std::unique_ptr<IpcPeerProcess> ForkAsForeignUser(Body body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0) ::_exit(90);
            body();
            ::_exit(91);
        }
        if (pid < 0) {
            ADD_FAILURE() << "fork failed";
            return nullptr;
        }
        return IpcPeerProcess::Adopt(pid);
    }

    std::string m_name;
    bool m_created = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// Waits for one byte from a child; false when none came.
bool WaitForByte(int fd) {
    pollfd waitFor{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&waitFor, 1, static_cast<int>(kPeerWait.count())) == 1 && ::read(fd, &byte, 1) == 1;
}

TEST_F(ForeignUserPipeTest, ListenerRefusesAnotherUserAndServesItsOwn) {
    tessel::test::ScopedRuntimeRoot root;
    auto listener = PipeListener::Create("Kestrix");
    ASSERT_TRUE(listener);
    // Only the uid check stands between the other user and the pipe: the folders can be passed
    // through and the socket file is writable by everyone.
    for (const auto& folder : {root.Path().parent_path(), root.Path(), root.Path() / "pipe"}) {
        ASSERT_EQ(::chmod(folder.c_str(), 0711), 0) << folder;
    }
    ASSERT_EQ(::chmod(listener->Path().c_str(), 0777), 0);

    int connected[2];
    ASSERT_EQ(::pipe2(connected, O_CLOEXEC), 0);
    const UniqueFd connectedRead(connected[0]);
    UniqueFd connectedWrite(connected[1]);
    const sockaddr_un address = AddressOf(listener->Path());
    auto child = ForkAsForeignUser([&] {
        const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(11);
        if (::write(connected[1], "c", 1) != 1) ::_exit(12);
        pollfd waitFor{socket, POLLIN, 0};
        if (::poll(&waitFor, 1, static_cast<int>(kPeerWait.count())) != 1) ::_exit(13);
        char byte = 0;
        ::_exit(::recv(socket, &byte, 1, 0) == 0 ? 0 : 14);  // closed without a reply
    });
    ASSERT_TRUE(child);
    connectedWrite.Reset();
    ASSERT_TRUE(WaitForByte(connectedRead.Get()))
        << "the other user could not connect: exit " << child->WaitExit().value_or(-1);

    // The other user's connection is first in the queue; Accept must pass over it to this one.
    auto client = ConnectPipe("Kestrix", kPeerWait);
    ASSERT_TRUE(client);
    auto server = listener->Accept(kPeerWait);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Peer().pid, ::getpid());
    EXPECT_EQ(server->Peer().uid, ::geteuid());
    EXPECT_EQ(child->WaitExit(), 0) << "the other user's connection was not closed unanswered";

    ASSERT_EQ(server->Send(Bytes("served")), PipeResult::Ok);
    EXPECT_EQ(ReceiveOne(*client), Bytes("served"));
}

TEST_F(ForeignUserPipeTest, ClientRefusesAnotherUsersListener) {
    tessel::test::TempDir dir;
    const auto folder = dir.Path() / "foreign";
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_EQ(::chown(folder.c_str(), m_uid, m_gid), 0);
    const auto path = folder / "pipe";

    int listening[2];
    int done[2];
    ASSERT_EQ(::pipe2(listening, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    const UniqueFd listeningRead(listening[0]);
    UniqueFd listeningWrite(listening[1]);
    const UniqueFd doneRead(done[0]);
    UniqueFd doneWrite(done[1]);
    const sockaddr_un address = AddressOf(path);
    auto child = ForkAsForeignUser([&] {
        ::close(done[1]);
        const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(11);
        if (::chmod(address.sun_path, 0777) != 0 || ::listen(socket, 4) != 0) ::_exit(12);
        if (::write(listening[1], "l", 1) != 1) ::_exit(13);
        pollfd waitFor{done[0], POLLIN, 0};  // until the parent closes its end
        ::poll(&waitFor, 1, static_cast<int>(kPeerWait.count()));
        ::_exit(0);
    });
    ASSERT_TRUE(child);
    listeningWrite.Reset();
    ASSERT_TRUE(WaitForByte(listeningRead.Get()))
        << "the other user could not listen: exit " << child->WaitExit().value_or(-1);

    EXPECT_FALSE(ConnectPipeAt(path, kPeerWait));
    doneWrite.Reset();
    EXPECT_EQ(child->WaitExit(), 0);
}

}  // namespace
}  // namespace tessel::platform
