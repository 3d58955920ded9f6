#pragma once
// The vendor mark pictures, as the mark generator writes them into a source file of Kestrix1.dll.
#include <cstddef>

namespace tessel::vendor {

struct VendorMark {
    const char* key;
    const unsigned char* png;
    std::size_t size;
};

extern const VendorMark kVendorMarks[];
extern const std::size_t kVendorMarkCount;

}  // namespace tessel::vendor
