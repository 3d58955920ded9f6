// Peer of the file mapping tests: makes or opens the mapping NAME of SIZE bytes, writes BYTE at
// OFFSET, prints "Created" or "AlreadyExists", then waits (up to 20 s) until the byte after it turns
// non-zero and prints "seen <value>"; then it sleeps until killed (two minutes at most).
//   mapping_peer hold NAME SIZE OFFSET BYTE
#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "platform/FileMapping.h"
#include "platform/ProcessInit.h"

int main(int argc, char** argv) {
    using tessel::platform::FileMapping;
    tessel::platform::InitProcess("mapping_peer");
    if (argc != 6 || std::string(argv[1]) != "hold") return 2;
    const std::size_t size = std::stoul(argv[3]);
    const std::size_t offset = std::stoul(argv[4]);
    const auto value = static_cast<std::uint8_t>(std::stoul(argv[5]));
    const auto [mapping, result] = FileMapping::Create(argv[2], size);
    if (!mapping || offset + 1 >= mapping->Size()) return 3;
    auto view = mapping->View();
    std::atomic_ref<std::uint8_t>(view[offset]).store(value);
    std::cout << (result == FileMapping::Result::Created ? "Created" : "AlreadyExists") << std::endl;
    std::atomic_ref<std::uint8_t> answer(view[offset + 1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answer.load() == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::cout << "seen " << static_cast<int>(answer.load()) << std::endl;
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
}
