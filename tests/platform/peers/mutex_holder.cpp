// Peer of the named mutex tests.
//   mutex_holder try NAME                 exit 0 when Create gave Created, 1 for AlreadyExists
//   mutex_holder hold NAME [spawn-child]  holds NAME, prints "held <child pid or 0>", then sleeps
//   mutex_holder sleep                    sleeps (the child a holder starts)
// Sleeping peers end by themselves after two minutes, should a test fail to kill them.
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "platform/NamedMutex.h"
#include "platform/ProcessInit.h"

namespace {

using tessel::platform::NamedMutex;

int SleepLong() {
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tessel::platform::InitProcess("mutex_holder");
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sleep") return SleepLong();
    if (argc < 3) return 2;
    const auto [mutex, result] = NamedMutex::Create(argv[2]);
    if (mode == "try")
        return result == NamedMutex::Result::Created ? 0 : result == NamedMutex::Result::AlreadyExists ? 1 : 2;
    if (mode != "hold" || result != NamedMutex::Result::Created) return 2;
    pid_t child = 0;
    if (argc > 3 && std::string(argv[3]) == "spawn-child") {
        char sleepWord[] = "sleep";
        char* childArguments[] = {argv[0], sleepWord, nullptr};
        if (::posix_spawn(&child, argv[0], nullptr, nullptr, childArguments, environ) != 0) return 2;
    }
    std::cout << "held " << child << std::endl;
    return SleepLong();
}
