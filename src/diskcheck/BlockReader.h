#pragma once
// What the scan reads from: a disk opened for reading. The program reads the device itself
// (DeviceBlockReader); tests hand in readers whose answers and timings they choose.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "diskcheck/DiskList.h"

namespace tessel {

struct BlockRead {
    bool ok = false;        // false: the read failed (an I/O error)
    std::size_t bytes = 0;  // bytes read; fewer than asked when the device ended
};

class BlockReader {
public:
    virtual ~BlockReader() = default;
    /// Reads `length` bytes at the disk's byte `offset`.
    virtual BlockRead Read(std::uint64_t offset, std::size_t length) = 0;
};

/// A reader for an entry, or why there is none.
struct BlockReaderOpening {
    std::unique_ptr<BlockReader> reader;
    bool permissionDenied = false;  // this user may not read the disk
    std::string error;              // the system's reason, for the log
};

using OpenBlockReader = std::function<BlockReaderOpening(const TDISKINFO& entry)>;

}  // namespace tessel
