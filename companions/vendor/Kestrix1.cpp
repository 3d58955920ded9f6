// Kestrix1.dll: the vendor mark pictures (see Kestrix1.h).
#include "Kestrix1.h"

#include <cstddef>
#include <cstring>

#include "VendorMarks.h"

namespace {

// Only `wanted` is lowered, and only for A to Z, so a stored key matches only if it is already
// lower case. The loop stops at the first difference or at their shared terminator.
bool SameKey(const char* wanted, const char* key) {
    for (std::size_t i = 0;; ++i) {
        char c = wanted[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != key[i]) return false;
        if (c == '\0') return true;
    }
}

}  // namespace

extern "C" int KestrixResource(const char* key, int type, const unsigned char** data, int* size) {
    if (key == nullptr || data == nullptr || size == nullptr || type != KESTRIX_RESOURCE_RCDATA) return 0;
    for (std::size_t i = 0; i < tessel::vendor::kVendorMarkCount; ++i) {
        const tessel::vendor::VendorMark& mark = tessel::vendor::kVendorMarks[i];
        // The first mark whose key matches is returned.
        if (SameKey(key, mark.key)) {
            *data = mark.png;
            *size = static_cast<int>(mark.size);
            return 1;
        }
    }
    return 0;
}
