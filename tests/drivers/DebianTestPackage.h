#pragma once
// Debian packages built by a test with dpkg-deb, and an install root with its own dpkg database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Process.h"
#include "support/TestSupport.h"

namespace tessel::test {

inline bool HasDpkg() {
    return std::filesystem::exists("/usr/bin/dpkg-deb") && std::filesystem::exists("/usr/bin/dpkg");
}

/// `package`_`version`_all.deb in `folder`, installing each (path below the root, content) pair.
inline std::filesystem::path BuildDebianPackage(const std::filesystem::path& folder, const std::string& package,
                                                const std::string& version,
                                                const std::vector<std::pair<std::string, std::string>>& files) {
    const auto tree = folder / ("tree-" + package + "-" + version);
    std::filesystem::create_directories(tree / "DEBIAN");
    WriteFile(tree / "DEBIAN/control", "Package: " + package + "\nVersion: " + version +
                                           "\nArchitecture: all\nMaintainer: Test <t@example.org>\n"
                                           "Description: test package\n");
    for (const auto& [path, content] : files) {
        std::filesystem::create_directories((tree / path).parent_path());
        WriteFile(tree / path, content);
    }
    auto deb = folder / (package + "_" + version + "_all.deb");
    platform::SpawnOptions quiet;
    quiet.output = platform::OutputMode::Discard;
    auto built = platform::Spawn({"dpkg-deb", "--root-owner-group", "--build", tree.string(), deb.string()}, quiet);
    EXPECT_TRUE(built);
    if (built) {
        EXPECT_TRUE(built.child->Wait()->Succeeded());
    }
    return deb;
}

/// An empty dpkg database below `root`, with apt's cache folder.
inline void MakeDpkgRoot(const std::filesystem::path& root) {
    for (const char* sub : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/cache/apt/archives"}) {
        std::filesystem::create_directories(root / sub);
    }
    WriteFile(root / "var/lib/dpkg/status", "");
}

}  // namespace tessel::test
