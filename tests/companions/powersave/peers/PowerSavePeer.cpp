// A program that uses the power-save library and then waits to be killed, leaving its restore
// note behind: PowerSavePeer LIBRARY READY_FILE. It starts full saving and writes "started" (or
// "refused") to READY_FILE.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        static_cast<void>(std::fprintf(stderr, "%s\n", dlerror()));
        return 3;
    }
    const auto preInit = reinterpret_cast<void (*)(int, int, int*)>(dlsym(library, "PreInit"));
    const auto init = reinterpret_cast<std::uint8_t (*)(const std::int32_t*)>(dlsym(library, "Init"));
    const auto setInfo = reinterpret_cast<int (*)(int, const void*, void*)>(dlsym(library, "SetInfo"));
    if (!preInit || !init || !setInfo) return 4;
    int brightness = 0;
    preInit(0, 0, &brightness);
    const std::int32_t arguments[2] = {1, 1};
    const std::int32_t scheme = 2;
    const bool started = init(arguments) != 0 && (setInfo(0, &scheme, nullptr) & 0xFF) != 0;
    // Written aside and renamed, so the test never reads half of it.
    const std::string temporary = std::string(argv[2]) + ".part";
    {
        std::ofstream ready(temporary);
        ready << (started ? "started" : "refused");
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) return 5;
    for (;;) pause();
}
