// Kestrix2.dll: vendor keys and web addresses for the hardware page (see Kestrix2.h).
#include "Kestrix2.h"

#include <algorithm>
#include <string_view>

#include "VendorMatcher.h"

namespace {

// Copies `value` with its NUL when it fits, else writes nothing; returns its length either way.
int CopyOut(std::string_view value, char* buffer, int capacity) {
    const int length = static_cast<int>(value.size());
    if (buffer != nullptr && capacity > length) {
        std::copy(value.begin(), value.end(), buffer);
        buffer[length] = '\0';
    }
    return length;
}

}  // namespace

extern "C" int GetVendorPic_Cn(const char* text, char* key, int keyCapacity) {
    const tessel::vendor::VendorEntry* entry = nullptr;
    try {
        if (text != nullptr) entry = tessel::vendor::RecogniseVendor(text);
    } catch (...) {
        // Out of memory splitting the text: no exception may cross into a C caller.
        entry = nullptr;
    }
    return CopyOut(entry == nullptr ? std::string_view() : entry->key, key, keyCapacity);
}

extern "C" int GetVendorURL(const char* key, int kind, char* url, int urlCapacity) {
    const tessel::vendor::VendorEntry* entry =
        key == nullptr || kind != 1 ? nullptr : tessel::vendor::FindVendorByKey(key);
    return CopyOut(entry == nullptr ? std::string_view() : entry->url, url, urlCapacity);
}
