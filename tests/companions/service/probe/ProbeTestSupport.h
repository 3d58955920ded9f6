#pragma once
// Helpers of the probe's tests: the committed machine trees and small trees made on the spot.
#include <filesystem>
#include <string>

#include "probe/HardwareProbe.h"
#include "support/TestSupport.h"

namespace tessel::probe::test {

/// A machine tree under tests/fixtures/machines ("laptop", "desktop", "vm").
inline SysRoot Machine(const std::string& name) {
    return SysRoot(std::string(TESSEL_FIXTURE_DIR) + "/machines/" + name);
}

/// Writes a file of a tree made in a test, with its folders.
inline void Put(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    tessel::test::WriteFile(path, content);
}

}  // namespace tessel::probe::test
