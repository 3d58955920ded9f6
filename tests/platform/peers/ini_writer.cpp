// The other process of the INI crash test: rewrites large values of one file in a loop until it
// is killed, each write through the private-profile functions.
//
//   ini_writer <file> <key count> <value bytes> <first generation>
//
// Generation g writes every key "key<k>" of section [data] with IniWriterValue(k, g, bytes): the
// test recognises a torn value by its length, its two ends and its filler.
#include <cstdio>
#include <string>

#include "platform/PrivateProfile.h"
#include "platform/ProcessInit.h"

namespace {

// Kept in step with the copy in PrivateProfileIntegrationTest.cpp.
std::string IniWriterValue(int key, long generation, std::size_t bytes) {
    const std::string head = std::to_string(key) + "." + std::to_string(generation) + ":";
    const std::string tail = ":" + std::to_string(generation) + "." + std::to_string(key);
    const char filler = static_cast<char>('a' + (key + generation) % 26);
    return head + std::string(bytes - head.size() - tail.size(), filler) + tail;
}

}  // namespace

int main(int argc, char** argv) {
    tessel::platform::InitProcess("ini_writer");
    if (argc != 5) {
        (void)std::fputs("usage: ini_writer <file> <key count> <value bytes> <first generation>\n", stderr);
        return 2;
    }
    const std::string file = argv[1];
    const int keys = std::stoi(argv[2]);
    const auto bytes = static_cast<std::size_t>(std::stoul(argv[3]));
    for (long generation = std::stol(argv[4]);; ++generation) {
        for (int key = 0; key < keys; ++key) {
            if (!tessel::platform::WritePrivateProfileString("data", "key" + std::to_string(key),
                                                             IniWriterValue(key, generation, bytes), file)) {
                (void)std::fputs("ini_writer: write failed\n", stderr);
                return 1;
            }
        }
    }
}
