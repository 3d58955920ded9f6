// Display3D.exe run as the temperature page starts it: from a program folder holding its helper
// library, its light and the captured main window, beside a program that publishes temperatures.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "companions/monitor/CompanionProcess.h"

namespace tessel::stress::test {
namespace {

using companion::test::kPatience;
using namespace std::chrono_literals;

// A decoded picture whose pixels run left to right from the top row, with width times height
// entries when ReadBmp fills it.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;  // r g b, top row first
};

// Appends the low `bytes` bytes of `value`, least significant first, as the BMP header wants.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Reads `bytes` bytes at `at` as a little-endian number; at() throws if the string is too short.
std::uint32_t GetLe(const std::string& in, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in.at(at + i))) << (8 * i);
    return value;
}

// A 24-bit BMP of one colour, as the page's capture writes a picture.
void WriteBmp(const std::filesystem::path& path, int width, int height, std::array<std::uint8_t, 3> rgb) {
    // Rows are padded to a multiple of four bytes: a width of 40 needs 120 bytes, already aligned,
    // while a width of 5 needs 15 and is padded to 16.
    const int stride = (width * 3 + 3) / 4 * 4;
    std::string file = "BM";
    // File size, then the reserved word, then the offset of the pixels, which is the 14-byte file
    // header plus the 40-byte info header.
    PutLe(file, static_cast<std::uint32_t>(54 + stride * height), 4);
    PutLe(file, 0, 4);
    PutLe(file, 54, 4);
    PutLe(file, 40, 4);
    PutLe(file, static_cast<std::uint32_t>(width), 4);
    PutLe(file, static_cast<std::uint32_t>(height), 4);
    PutLe(file, 1, 2);
    PutLe(file, 24, 2);
    for (int i = 0; i < 6; ++i) PutLe(file, 0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            file += {static_cast<char>(rgb[2]), static_cast<char>(rgb[1]), static_cast<char>(rgb[0])};
        file.append(static_cast<std::size_t>(stride - width * 3), '\0');
    }
    std::ofstream(path, std::ios::binary) << file;
}

// A BMP of 24 or 32 bits per pixel, bottom-up rows (what Qt writes).
std::optional<Bitmap> ReadBmp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string file = bytes.str();
    // Anything shorter than both headers, or without the BM tag, is not read.
    if (file.size() < 54 || file.compare(0, 2, "BM") != 0) return std::nullopt;
    Bitmap bitmap;
    const std::uint32_t offset = GetLe(file, 10, 4);
    bitmap.width = static_cast<int>(GetLe(file, 18, 4));
    bitmap.height = static_cast<int>(GetLe(file, 22, 4));
    const int bits = static_cast<int>(GetLe(file, 28, 2));
    // A negative height, which would mean top-down rows, stays below zero after the cast and is
    // refused; only 24 and 32 bits per pixel are read.
    if (bitmap.width <= 0 || bitmap.height <= 0 || (bits != 24 && bits != 32)) return std::nullopt;
    const int pixelBytes = bits / 8;
    const auto stride = (static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(pixelBytes) + 3) / 4 * 4;
    // The pixel data must fit in the file before any byte is indexed, because the loop below uses
    // unchecked operator[].
    if (file.size() < offset + stride * static_cast<std::size_t>(bitmap.height)) return std::nullopt;
    // Walks the stored rows from last to first, so the first pixel pushed belongs to the top row.
    for (int y = bitmap.height - 1; y >= 0; --y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const std::size_t at =
                offset + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x * pixelBytes);
            // Bytes are blue, green, red (plus an alpha byte at 32 bits, which is skipped),
            // reordered here to r g b.
            bitmap.pixels.push_back({static_cast<std::uint8_t>(file[at + 2]), static_cast<std::uint8_t>(file[at + 1]),
                                     static_cast<std::uint8_t>(file[at])});
        }
    }
    return bitmap;
}

// The processors online, as the C library counts them.
int OnlineProcessors() {
    // sysconf returns -1 on failure, and that value is passed through unchanged.
    return static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
}

// Processor time (user + system, in clock ticks) of each of `pid`'s threads named `name`.
std::map<int, long> ThreadTimes(int pid, const std::string& name) {
    // Keyed by thread id. A process that has ended or has no /proc entry gives an empty map,
    // because the iterator's error is swallowed.
    std::map<int, long> times;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName != name) continue;
        std::ifstream statFile(task.path() / "stat");
        std::string stat;
        std::getline(statFile, stat);
        // Fields after the ")" that closes the name: state is field 3, utime 14 and stime 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0;
        long stime = 0;
        // The first token after ") " is field 3, so counting starts there, and the loop stops once
        // stime is read.
        for (int number = 3; fields >> field; ++number) {
            if (number == 14) utime = std::stol(field);
            if (number == 15) {
                stime = std::stol(field);
                break;
            }
        }
        times[std::stoi(task.path().filename().string())] = utime + stime;
    }
    return times;
}

// Owns the program folder and the spawned children. MakeBlock from the base fixture publishes the
// temperature block the program reads, and tests that want readings call it before Run.
class StressProgramTest : public companion::test::CompanionTest {
protected:
    // The program folder as the build and the page leave it: the helper library, the light and
    // the captured main window (a magenta picture); `withLibrary` false leaves the library out.
    void MakeProgramFolder(bool withLibrary = true) {
        // copy_file throws if the file already exists, so the folder is filled once per test.
        const std::filesystem::path build = TESSEL_PROGRAM_BUILD_DIR;
        if (withLibrary) std::filesystem::copy_file(build / "D3DX81ab.dll", m_folder / "D3DX81ab.dll");
        std::filesystem::copy_file(build / "Light.png", m_folder / "Light.png");
        // 40 by 30 pixels of a colour whose red and blue stand well above green, the same test the
        // frame check below applies.
        WriteBmp(m_folder / "Tessel.bmp", 40, 30, {230, 20, 230});
    }

    platform::ChildProcess* Run(const std::vector<std::string>& arguments) {
        platform::SpawnOptions options;
        // Selects the offscreen platform plugin so the program draws without a display.
        options.environment.push_back({"QT_QPA_PLATFORM", "offscreen"});
        // Tells the program which folder holds its library, its light and the captured window.
        options.environment.push_back({"TESSEL_PROGRAM_DIR", m_folder.Path().string()});
        // Both streams are captured, so failures can show the program's stderr and tests can read
        // stdout lines.
        options.output = platform::OutputMode::Capture;
        options.error = platform::OutputMode::Capture;
        std::vector<std::string> argv{(std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / "Display3D.exe").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto started = platform::Spawn(argv, options);
        if (!started) {
            ADD_FAILURE() << started.message;
            return nullptr;
        }
        // The child is kept in the fixture's list, so the returned pointer is only borrowed.
        m_children.push_back(std::move(started.child));
        return m_children.back().get();
    }

    // The first line the child writes on stdout; empty when none came within the patience.
    static std::string FirstLine(platform::ChildProcess& child) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            // Waits up to 100 ms per round for a byte and reads one byte at a time, so nothing
            // past the first newline is consumed.
            pollfd ready{child.Output().Get(), POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char c = 0;
            // End of file or a read error ends the wait with an empty result.
            if (::read(child.Output().Get(), &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }

    tessel::test::TempDir m_folder;
};

TEST_F(StressProgramTest, SceneRendersTheCapturedWindowAndEndsAfterItsFrames) {
    MakeBlock();
    MakeProgramFolder();
    const std::filesystem::path saved = m_folder / "frame.bmp";
    // Mode 1 with a limit of 3 frames and a path to save a frame; the program should then end by
    // itself.
    platform::ChildProcess* child = Run({"1", "--frames", "3", "--save-frame", saved.string()});
    ASSERT_TRUE(child);
    const platform::CapturedOutput output = child->ReadOutput(kPatience);
    const auto status = child->Wait(kPatience);
    ASSERT_TRUE(status) << "the scene did not end after its frames";
    EXPECT_TRUE(status->Succeeded()) << output.error;
    EXPECT_NE(output.output.find("Display3D.exe 1: 3 frames rendered by "), std::string::npos) << output.output;

    // The saved window: the scene wearing the magenta capture, in many shades, under the overlay.
    const auto frame = ReadBmp(saved);
    ASSERT_TRUE(frame) << "no frame saved";
    std::set<std::uint32_t> colours;
    int magenta = 0;
    for (const auto& [r, g, b] : frame->pixels) {
        // Packs each pixel into one 24-bit number so distinct colours can be counted.
        colours.insert(static_cast<std::uint32_t>(r << 16 | g << 8 | b));
        if (r > g + 40 && b > g + 40) ++magenta;
    }
    // More than 100 colours shows a lit, shaded scene rather than a flat fill.
    EXPECT_GT(colours.size(), 100U);
    // At least a twenty-fifth of the frame must be magenta; a 160 by 120 frame, for example, would
    // need more than 768 pixels.
    EXPECT_GT(magenta, frame->width * frame->height / 25);
}

TEST_F(StressProgramTest, SceneEndsOnTermination) {
    MakeBlock();
    MakeProgramFolder();
    platform::ChildProcess* child = Run({"1"});
    ASSERT_TRUE(child);
    // rfind from position 0 tests that the line starts with this text.
    EXPECT_EQ(FirstLine(*child).rfind("Display3D.exe 1: rendering with ", 0), 0U);
    // The signal is sent once the first line shows rendering has begun, and the program is
    // expected to exit normally rather than die by the signal.
    ASSERT_TRUE(child->Signal(SIGTERM));
    const platform::CapturedOutput output = child->ReadOutput(kPatience);
    const auto status = child->Wait(kPatience);
    ASSERT_TRUE(status) << "SIGTERM did not end the scene";
    EXPECT_TRUE(status->Succeeded()) << "exit " << status->code << " signal " << status->signal << "\n" << output.error;
    EXPECT_NE(output.output.find("frames rendered"), std::string::npos) << output.output;
}

TEST_F(StressProgramTest, ProcessorLoadRunsOnEveryCoreAndEndsOnTermination) {
    MakeBlock();
    MakeProgramFolder();
    platform::ChildProcess* child = Run({"2"});
    ASSERT_TRUE(child);
    const int processors = OnlineProcessors();
    // The program reports one worker per online processor.
    EXPECT_EQ(FirstLine(*child), "Display3D.exe 2: " + std::to_string(processors) + " workers running");

    // One worker thread per processor, and the processor time grows on more than one of them.
    // (A worker names itself when it starts running, a moment after the line.)
    auto before = ThreadTimes(child->Pid(), "D3DLoad");
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Polls every 20 ms until every worker has named itself or the patience runs out.
    while (static_cast<int>(before.size()) < processors && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        before = ThreadTimes(child->Pid(), "D3DLoad");
    }
    EXPECT_EQ(static_cast<int>(before.size()), processors);
    int grown = 0;
    // The same deadline bounds both waits. At least two workers must gain processor time, or one
    // on a single-processor machine.
    while (std::chrono::steady_clock::now() < deadline && grown < std::min(processors, 2)) {
        std::this_thread::sleep_for(100ms);
        grown = 0;
        for (const auto& [thread, time] : ThreadTimes(child->Pid(), "D3DLoad")) {
            // Only threads seen in the first snapshot count, each compared against its earlier
            // time.
            if (before.contains(thread) && time > before.at(thread)) ++grown;
        }
    }
    EXPECT_GE(grown, std::min(processors, 2)) << "the workers use no processor time";

    ASSERT_TRUE(child->Signal(SIGTERM));
    const platform::CapturedOutput output = child->ReadOutput(kPatience);
    const auto status = child->Wait(kPatience);
    ASSERT_TRUE(status) << "SIGTERM did not end the processor load";
    EXPECT_TRUE(status->Succeeded()) << "exit " << status->code << " signal " << status->signal << "\n" << output.error;
    EXPECT_NE(output.output.find("Display3D.exe 2: " + std::to_string(processors) + " workers, "), std::string::npos)
        << output.output;
}

TEST_F(StressProgramTest, WithoutItsHelperLibraryItSaysSo) {
    MakeProgramFolder(false);
    // With no helper library in the folder and no block made, the program should exit with code 1
    // and name the missing file on stderr.
    platform::ChildProcess* child = Run({"2", "--seconds", "30"});
    ASSERT_TRUE(child);
    const platform::CapturedOutput output = child->ReadOutput(kPatience);
    const auto status = child->Wait(kPatience);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 1);
    EXPECT_NE(output.error.find("D3DX81ab.dll"), std::string::npos) << output.error;
}

}  // namespace
}  // namespace tessel::stress::test
