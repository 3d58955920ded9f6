#pragma once
// The scan's reader of a real disk: the whole disk's node under /dev, read-only, past the page
// cache (platform::BlockDevice).
#include <string>

#include "diskcheck/BlockReader.h"

namespace tessel {

/// Opens the whole disk of `entry` ("/dev/" + diskDevice, or under `deviceFolder`).
BlockReaderOpening OpenDeviceBlockReader(const TDISKINFO& entry, const std::string& deviceFolder = "/dev");

/// Whether this user may read the disk of `entry` at all (root or the group "disk").
bool MayReadDisk(const TDISKINFO& entry, const std::string& deviceFolder = "/dev");

}  // namespace tessel
