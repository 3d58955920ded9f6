// tessel-webservice --port N [--files DIR] [--tls-port N --tls-cert PEM --tls-key PEM]
// --db FILE|postgresql://…: the local stand-in of the program's web services, keeping its data in
// the SQLite file FILE or the PostgreSQL database at that address (the file host's files from DIR,
// by default the folder of the program). It serves on 127.0.0.1 only; with port 0 it picks a free
// port. Once it listens it prints "port N" on a line of its own, and "tls port N" after it when it
// serves https too, so a script or test can read where it is. SIGINT or SIGTERM end it.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "net/WebServiceAddress.h"
#include "platform/ProcessInit.h"
#include "platform/SystemFolders.h"
#include "webservice/WebService.h"
#include "webservice/WebServiceStore.h"

namespace {

// Each open connection is a descriptor; a soft limit of 1024 would end accepting long before the
// server's own connection cap, so the soft limit is raised towards the hard one.
void RaiseDescriptorLimit() {
    constexpr rlim_t kWanted = 4096;
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur >= kWanted) return;
    descriptors.rlim_cur = descriptors.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, descriptors.rlim_max);
    (void)::setrlimit(RLIMIT_NOFILE, &descriptors);
}

// A port number 0..65535; -1 when the text is not one.
int ParsePort(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == nullptr || end == text || *end != '\0' || value < 0 || value > 65535) return -1;
    return static_cast<int>(value);
}

int Usage() {
    (void)std::fprintf(stderr,
                       "usage: tessel-webservice [--port N] [--files DIR] [--tls-port N --tls-cert PEM --tls-key PEM] "
                       "--db FILE|postgresql://...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tessel::platform::InitProcess("tessel-webservice");
    int port = tessel::kDefaultWebServicePort;
    std::string database;
    std::filesystem::path files;
    int tlsPort = -1;
    std::filesystem::path tlsCertificate;
    std::filesystem::path tlsKey;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--port" && i + 1 < argc) {
            port = ParsePort(argv[++i]);
            if (port < 0) return Usage();
        } else if (argument == "--tls-port" && i + 1 < argc) {
            tlsPort = ParsePort(argv[++i]);
            if (tlsPort < 0) return Usage();
        } else if (argument == "--tls-cert" && i + 1 < argc) {
            tlsCertificate = argv[++i];
        } else if (argument == "--tls-key" && i + 1 < argc) {
            tlsKey = argv[++i];
        } else if (argument == "--db" && i + 1 < argc) {
            database = argv[++i];
        } else if (argument == "--files" && i + 1 < argc) {
            files = argv[++i];
        } else {
            return Usage();
        }
    }
    if (database.empty()) return Usage();
    const bool tls = tlsPort >= 0 || !tlsCertificate.empty() || !tlsKey.empty();
    if (tls && (tlsPort < 0 || tlsCertificate.empty() || tlsKey.empty())) return Usage();
    RaiseDescriptorLimit();

    // The termination signals are taken by one waiting thread, which stops the server.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto store = tessel::webservice::WebServiceStore::OpenLocation(database);
    if (!store) {
        // A database address may hold a password: it is not repeated.
        const bool server = database.starts_with("postgresql://") || database.starts_with("postgres://");
        (void)std::fprintf(stderr, "tessel-webservice: cannot open %s\n",
                           server ? "the PostgreSQL database" : database.c_str());
        return 1;
    }
    tessel::webservice::WebService service(*store, {}, files.empty() ? tessel::platform::ProgramFolder() : files);
    const int bound = service.Bind(port);
    if (bound <= 0) {
        (void)std::fprintf(stderr, "tessel-webservice: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    int tlsBound = -1;
    if (tls) {
        if (!service.UseTls(tlsCertificate, tlsKey)) {
            (void)std::fprintf(stderr, "tessel-webservice: cannot use the certificate %s with the key %s\n",
                               tlsCertificate.c_str(), tlsKey.c_str());
            return 1;
        }
        tlsBound = service.BindTls(tlsPort);
        if (tlsBound <= 0) {
            (void)std::fprintf(stderr, "tessel-webservice: cannot listen on 127.0.0.1:%d\n", tlsPort);
            return 1;
        }
    }
    (void)std::printf("port %d\n", bound);
    if (tls) (void)std::printf("tls port %d\n", tlsBound);
    (void)std::fflush(stdout);

    // Serve also ends when the server fails: the waiting thread then sees `served` and ends too.
    std::atomic<bool> ended{false};
    std::thread stopper([&] {
        const timespec round{0, 200'000'000};
        while (!ended) {
            if (sigtimedwait(&signals, nullptr, &round) > 0) {
                service.Stop();
                return;
            }
        }
    });
    const bool served = service.Serve();
    ended = true;
    stopper.join();
    return served ? 0 : 1;
}
