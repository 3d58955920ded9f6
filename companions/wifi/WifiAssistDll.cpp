/*
 * Exposes a C interface over one Wi-Fi backend held in process-wide state that a single mutex
 * guards. SelectSimulation stores a state-file path, and InitializeLib then builds either a
 * simulated backend from that path or the NetworkManager backend when the path is empty. The
 * backend lives until UninitializeLib discards it. Each query reads a fresh snapshot and copies it
 * into fixed-layout records with UTF-16 text. The enumerations return heap arrays that the caller
 * hands back to the matching Free function.
 */
#include "WifiAssistDll.h"

#include <cstring>
#include <mutex>
#include <string>

#include "WifiBackend.h"
#include "base/TextCodec.h"

namespace tessel::wifi {
namespace {

std::mutex g_lock;
// Only InitializeLib reads this, so a later selection takes effect only after UninitializeLib and
// InitializeLib run again.
std::u16string g_simulation;
std::unique_ptr<WifiBackend> g_backend;

// Turns a null pointer into an empty string, so no string is ever built from null.
std::u16string TextOf(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

}  // namespace
}  // namespace tessel::wifi

using namespace tessel;
using namespace tessel::wifi;

extern "C" void SelectSimulation(const char16_t* stateFile) {
    const std::lock_guard lock(g_lock);
    g_simulation = TextOf(stateFile);
}

extern "C" void InitializeLib(void) {
    const std::lock_guard lock(g_lock);
    // A repeated call keeps the existing backend rather than replacing it.
    if (g_backend) return;
    g_backend = g_simulation.empty() ? MakeNetworkManagerWifi() : MakeSimulatedWifi(Utf16ToUtf8(g_simulation));
}

extern "C" void UninitializeLib(void) {
    const std::lock_guard lock(g_lock);
    g_backend.reset();
}

extern "C" void GetHostedNetworkInterface(void* block) {
    if (block == nullptr) return;
    // Zero-initialized, so the caller gets an all-zero block when there is no backend.
    HostedNetworkBlock filled{};
    {
        const std::lock_guard lock(g_lock);
        if (g_backend) {
            const HostedNetwork hosted = g_backend->Read().hosted;
            filled.guid = hosted.guid;
            filled.state = hosted.running ? kHostedNetworkRunning : 0;
            WriteText(filled.name, Utf8ToUtf16(hosted.name));
            WriteText(filled.key, Utf8ToUtf16(hosted.key));
        }
    }
    // Runs outside the lock; the caller's buffer must hold at least sizeof(HostedNetworkBlock)
    // bytes.
    std::memcpy(block, &filled, sizeof(filled));
}

extern "C" int EnumWlanInterfaces(void** records, int* count) {
    if (records == nullptr || count == nullptr) return 1;
    *records = nullptr;
    *count = 0;
    const std::lock_guard lock(g_lock);
    if (!g_backend) return 1;
    const std::vector<WlanInterface> interfaces = g_backend->Read().interfaces;
    // At least one element is allocated even when there are no interfaces, so a successful call
    // always returns a non-null array to free. Value-initialization zeroes every field, including
    // the unused text space.
    auto* array = new WlanInterfaceRecord[interfaces.empty() ? 1 : interfaces.size()]();
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        WlanInterfaceRecord& record = array[i];
        record.guid = interfaces[i].guid;
        WriteText(record.description, Utf8ToUtf16(interfaces[i].description));
        record.state = interfaces[i].connected ? 1 : 0;
        record.radioOn = interfaces[i].radioOn ? 1 : 0;
        record.canHost = interfaces[i].canHost ? 1 : 0;
    }
    *records = array;
    *count = static_cast<int>(interfaces.size());
    return 0;
}

extern "C" void FreeWlanInterfaces(void* records) {
    // Expects a pointer returned by EnumWlanInterfaces; delete[] on null does nothing.
    delete[] static_cast<WlanInterfaceRecord*>(records);
}

extern "C" int EnumNetConInterfaces(void** records, int* count) {
    if (records == nullptr || count == nullptr) return 1;
    *records = nullptr;
    *count = 0;
    const std::lock_guard lock(g_lock);
    if (!g_backend) return 1;
    const std::vector<NetConnection> connections = g_backend->Read().connections;
    // As with the adapters, an empty list still allocates one zeroed record.
    auto* array = new NetConRecord[connections.empty() ? 1 : connections.size()]();
    for (std::size_t i = 0; i < connections.size(); ++i) {
        NetConRecord& record = array[i];
        record.guid = connections[i].guid;
        WriteText(record.name, Utf8ToUtf16(connections[i].name));
        WriteText(record.device, Utf8ToUtf16(connections[i].device));
        record.status = connections[i].status;
        record.mediaType = connections[i].mediaType;
    }
    *records = array;
    *count = static_cast<int>(connections.size());
    return 0;
}

extern "C" void FreeNetConInterfaces(void* records) {
    delete[] static_cast<NetConRecord*>(records);
}

extern "C" int WlanStartAP(const char16_t* name, const char16_t* key, const void* connection) {
    if (connection == nullptr) return 1;
    Guid guid{};
    // Reads guid.size() bytes from the caller's pointer before taking the lock.
    std::memcpy(guid.data(), connection, guid.size());
    const std::lock_guard lock(g_lock);
    if (!g_backend) return 1;
    // Turns the backend's true into 0 and false into 1.
    return g_backend->Start(Utf16ToUtf8(TextOf(name)), Utf16ToUtf8(TextOf(key)), guid) ? 0 : 1;
}

extern "C" int WlanStopAP(void) {
    const std::lock_guard lock(g_lock);
    if (!g_backend) return 1;
    return g_backend->Stop() ? 0 : 1;
}
