// Kestrix0.dll: resources copied out of another companion library (see Kestrix0.h).
#include "Kestrix0.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "LogDat.h"

#include <dlfcn.h>

extern "C" int GetDllResource(void* module, const char* key, int type, unsigned char* buffer, int capacity) {
    // A NULL handle would make dlsym search every loaded object instead of the one given.
    if (module == nullptr || key == nullptr) return 0;
    using KestrixResourceFunction = int (*)(const char*, int, const unsigned char**, int*);
    // Looks the function up only in the given library's handle, by its exported name.
    const auto find = reinterpret_cast<KestrixResourceFunction>(dlsym(module, "KestrixResource"));
    if (find == nullptr) return 0;
    const unsigned char* data = nullptr;
    int size = 0;
    // Missing resources, null data and non-positive sizes all give 0.
    if (find(key, type, &data, &size) == 0 || data == nullptr || size <= 0) return 0;
    // A 1200-byte resource with capacity 1000 returns -1200 and copies nothing, so the caller can
    // allocate and ask again.
    if (buffer == nullptr || capacity < size) return -size;
    std::memcpy(buffer, data, static_cast<std::size_t>(size));
    return size;
}

extern "C" int GetMemIniFile(const char* path, char** text, int* length) {
    if (path == nullptr || text == nullptr || length == nullptr) return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::vector<std::uint8_t> file;
    constexpr std::size_t kLimit = tessel::logdat::kHeaderSize + tessel::logdat::kMaxTextSize;
    char chunk[65536];
    // Reads 64 KiB at a time; gcount also admits the last partial chunk, whose read reports
    // failure.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        file.insert(file.end(), chunk, chunk + in.gcount());
        // Gives up as soon as the bytes read pass header plus text limit, without reading the
        // rest.
        if (file.size() > kLimit) return 0;
    }
    const auto decoded = tessel::logdat::Decode(file);
    if (!decoded) return 0;
    // malloc pairs with FreeMemIniFile's free; the extra byte holds the terminating zero.
    auto* copy = static_cast<char*>(std::malloc(decoded->size() + 1));
    if (copy == nullptr) return 0;
    std::memcpy(copy, decoded->data(), decoded->size());
    copy[decoded->size()] = '\0';
    *text = copy;
    *length = static_cast<int>(decoded->size());
    return 1;
}

// free ignores a null pointer.
extern "C" void FreeMemIniFile(char* text) {
    std::free(text);
}
