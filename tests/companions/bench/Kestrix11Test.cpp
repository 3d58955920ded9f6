#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include "support/TestSupport.h"

namespace tessel {
namespace {

using DiskBenchmark = double (*)(int mode, const char* drive, int blockKiB);

bool FolderIsEmpty(const std::filesystem::path& folder) {
    return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

class Kestrix11Test : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = std::string(TESSEL_PROGRAM_BUILD_DIR) + "/Kestrix11.dll";
        m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_benchmark = reinterpret_cast<DiskBenchmark>(dlsym(m_library, "DiskBenchmark"));
        ASSERT_NE(m_benchmark, nullptr);
    }
    void TearDown() override {
        if (m_library != nullptr) dlclose(m_library);
    }

    test::ScopedEnv m_fast{"KESTRIX_BENCH_SECONDS_SCALE", "0.02"};
    void* m_library = nullptr;
    DiskBenchmark m_benchmark = nullptr;
};

// Reads and writes give a throughput in a disk folder for any block size, and leave no file.
// The upper bound (2 TB/s in units of 20 MB/s) only catches nonsense.
TEST_F(Kestrix11Test, MeasuresReadAndWriteAndLeavesNoFile) {
    test::TempDir folder;
    for (int mode : {0, 1}) {
        for (int blockKiB : {1024, 4, 0, 1000000}) {
            const double result = m_benchmark(mode, folder.Path().c_str(), blockKiB);
            EXPECT_GT(result, 0.0) << "mode " << mode << " block " << blockKiB;
            EXPECT_LT(result, 100000.0) << "mode " << mode << " block " << blockKiB;
            EXPECT_TRUE(FolderIsEmpty(folder.Path()));
        }
    }
}

// tmpfs refuses direct I/O: the library measures through the page cache instead of failing.
TEST_F(Kestrix11Test, FolderWithoutDirectIoStillMeasures) {
    struct statfs info {};
    if (::statfs("/dev/shm", &info) != 0 || info.f_type != TMPFS_MAGIC) GTEST_SKIP() << "no tmpfs at /dev/shm";
    char pattern[] = "/dev/shm/tessel-disk-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder(pattern);
    for (int mode : {0, 1}) EXPECT_GT(m_benchmark(mode, folder.c_str(), 1024), 0.0) << "mode " << mode;
    EXPECT_TRUE(FolderIsEmpty(folder));
    std::filesystem::remove_all(folder);
}

// Anything but a folder and a mode of 0 or 1 gives 0: a device or a file is never opened for
// writing, and a missing folder is not made.
TEST_F(Kestrix11Test, OddArgumentsGiveZero) {
    test::TempDir folder;
    test::WriteFile(folder / "file", "content");
    const std::string missing = (folder / "missing").string();
    const std::string file = (folder / "file").string();
    struct Case {
        int mode;
        const char* drive;
    };
    const Case cases[] = {
        {2, folder.Path().c_str()}, {-1, folder.Path().c_str()}, {0, nullptr},     {0, ""},
        {1, missing.c_str()},       {1, file.c_str()},           {1, "/dev/null"}, {0, "/dev/null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_benchmark(c.mode, c.drive, 1024), 0.0) << c.mode << " " << (c.drive ? c.drive : "(null)");
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(test::ReadFile(folder / "file"), "content");
}

// The page passes a Windows drive ("C:"): it stands for the system disk.
TEST_F(Kestrix11Test, WindowsDriveMeansTheSystemDisk) {
    EXPECT_GT(m_benchmark(0, "C:", 1024), 0.0);
    EXPECT_GT(m_benchmark(1, "C:\\", 1024), 0.0);
}

}  // namespace
}  // namespace tessel
