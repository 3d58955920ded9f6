// Kestrix0.dll: resources copied out of another companion library (see Kestrix0.h).
#include "Kestrix0.h"

#include <cstring>

#include <dlfcn.h>

extern "C" int GetDllResource(void* module, const char* key, int type, unsigned char* buffer, int capacity) {
    // A NULL handle would make dlsym search every loaded object instead of the one given.
    if (module == nullptr || key == nullptr) return 0;
    using KestrixResourceFunction = int (*)(const char*, int, const unsigned char**, int*);
    const auto find = reinterpret_cast<KestrixResourceFunction>(dlsym(module, "KestrixResource"));
    if (find == nullptr) return 0;
    const unsigned char* data = nullptr;
    int size = 0;
    if (find(key, type, &data, &size) == 0 || data == nullptr || size <= 0) return 0;
    if (buffer == nullptr || capacity < size) return -size;
    std::memcpy(buffer, data, static_cast<std::size_t>(size));
    return size;
}
