/*
 * Binds the Wi-Fi library's exports into WifiLibraryCalls and wraps them in a helper that caches
 * their results. FromLibrary looks up each export and keeps the loaded library alive through the
 * helper's keepAlive pointer, and the constructor decides readiness from start and stop. Refresh
 * copies the hosted block and both enumerations into members, which the const readers then read or
 * filter. Start and Stop record whether this helper started the hotspot, so the destructor can
 * stop it.
 */
#include "tools/TWiFiHelper.h"

#include <algorithm>
#include <sstream>

#include "base/Log.h"
#include "base/TextCodec.h"
#include "platform/SharedLibrary.h"
#include "tools/WifiHotspot.h"

namespace tessel {
namespace {

using VoidFunction = void();
using SelectFunction = void(const char16_t*);
using BlockFunction = void(void*);
using EnumFunction = int(void**, int*);
using FreeFunction = void(void*);
using StartFunction = int(const char16_t*, const char16_t*, const void*);
using StopFunction = int();

// Copies the library's array and releases it.
template <typename Record>
std::vector<Record> Copied(EnumFunction* enumerate, FreeFunction* release) {
    void* array = nullptr;
    int count = 0;
    std::vector<Record> records;
    // A non-zero result, a null array or a count of zero gives an empty vector; any array the call
    // handed back is still released after the copy.
    if (enumerate(&array, &count) == 0 && array != nullptr && count > 0) {
        const auto* first = static_cast<const Record*>(array);
        // The records are copied out before release, so the returned vector never points into the
        // library's memory; Record must match the library's layout, which WifiRecords.h asserts.
        records.assign(first, first + count);
    }
    if (array != nullptr) release(array);
    return records;
}

}  // namespace

std::unique_ptr<TWiFiHelper> TWiFiHelper::FromLibrary(const std::filesystem::path& programFolder,
                                                      const std::filesystem::path& simulationFile) {
    std::string error;
    std::shared_ptr<platform::SharedLibrary> library =
        platform::SharedLibrary::Open(programFolder / "WifiAssistDll.dll", &error);
    if (!library) {
        TESSEL_WARN("wifi", "WifiAssistDll.dll not loaded: " << error);
        // Without the library every call stays empty, so the helper is built but not ready and
        // each action returns early.
        return std::make_unique<TWiFiHelper>(WifiLibraryCalls{});
    }
    // Said every time, also for the real machine: the library stays loaded once it was.
    if (auto* select = library->Lookup<SelectFunction>("SelectSimulation")) {
        select(Utf8ToUtf16(simulationFile.string()).c_str());
    }
    WifiLibraryCalls calls;
    // A missing export leaves its member empty; only start and stop decide readiness.
    if (auto* f = library->Lookup<VoidFunction>("InitializeLib")) calls.initialize = f;
    if (auto* f = library->Lookup<VoidFunction>("UninitializeLib")) calls.uninitialize = f;
    if (auto* f = library->Lookup<BlockFunction>("GetHostedNetworkInterface")) {
        calls.hostedNetwork = [f](wifi::HostedNetworkBlock& block) { f(&block); };
    }
    auto* enumWlan = library->Lookup<EnumFunction>("EnumWlanInterfaces");
    auto* freeWlan = library->Lookup<FreeFunction>("FreeWlanInterfaces");
    // An enumeration is bound only with its release function, so an array is never taken that
    // could not be freed.
    if (enumWlan && freeWlan) {
        calls.wlanInterfaces = [enumWlan, freeWlan] { return Copied<wifi::WlanInterfaceRecord>(enumWlan, freeWlan); };
    }
    auto* enumNetCon = library->Lookup<EnumFunction>("EnumNetConInterfaces");
    auto* freeNetCon = library->Lookup<FreeFunction>("FreeNetConInterfaces");
    if (enumNetCon && freeNetCon) {
        calls.connections = [enumNetCon, freeNetCon] { return Copied<wifi::NetConRecord>(enumNetCon, freeNetCon); };
    }
    if (auto* f = library->Lookup<StartFunction>("WlanStartAP")) {
        calls.start = [f](std::u16string_view name, std::u16string_view key, const wifi::Guid& connection) {
            // The views are copied into strings so the library receives zero-terminated text that
            // lives until the call returns.
            const std::u16string nameText(name);
            const std::u16string keyText(key);
            // The library receives its own copy of the GUID.
            const wifi::Guid copy = connection;
            return f(nameText.c_str(), keyText.c_str(), copy.data());
        };
    }
    if (auto* f = library->Lookup<StopFunction>("WlanStopAP")) calls.stop = f;
    // The library handle becomes keepAlive, held as long as the helper so that the looked-up
    // function pointers stay valid.
    return std::make_unique<TWiFiHelper>(std::move(calls), std::move(library));
}

TWiFiHelper::TWiFiHelper(WifiLibraryCalls calls, std::shared_ptr<void> keepAlive)
    : m_calls(std::move(calls)), m_keepAlive(std::move(keepAlive)) {
    m_ready = m_calls.start && m_calls.stop;
    // initialize runs only for a ready helper, which matches the destructor calling uninitialize
    // only when ready.
    if (m_ready && m_calls.initialize) m_calls.initialize();
}

TWiFiHelper::~TWiFiHelper() {
    // The destructor body runs before the members are destroyed, so the library is still loaded
    // during these calls.
    if (!m_ready) return;
    // Only a hotspot this helper started is stopped; one that was already running stays up.
    if (m_startedHere) {
        if (m_calls.stop() != 0) TESSEL_WARN("wifi", "the hotspot this program started could not be stopped");
    }
    if (m_calls.uninitialize) m_calls.uninitialize();
}

bool TWiFiHelper::Refresh() {
    if (!m_ready) return false;
    // Cleared first, so a missing export leaves a zero GUID, a state that is not running, and an
    // empty name and key rather than the previous values.
    m_hosted = {};
    if (m_calls.hostedNetwork) m_calls.hostedNetwork(m_hosted);
    // A missing enumeration gives an empty list, so HasHostingAdapter then reports false.
    m_interfaces = m_calls.wlanInterfaces ? m_calls.wlanInterfaces() : std::vector<wifi::WlanInterfaceRecord>{};
    m_connections = m_calls.connections ? m_calls.connections() : std::vector<wifi::NetConRecord>{};
    return true;
}

bool TWiFiHelper::HasHostingAdapter(bool needRadio) const {
    return std::ranges::any_of(m_interfaces, [needRadio](const wifi::WlanInterfaceRecord& record) {
        return record.canHost != 0 && (!needRadio || record.radioOn != 0);
    });
}

bool TWiFiHelper::IsRunning() const {
    return m_hosted.state == wifi::kHostedNetworkRunning;
}

std::vector<wifi::NetConRecord> TWiFiHelper::SharableConnections() const {
    std::vector<wifi::Guid> wireless;
    // Gathers the GUIDs of all wireless adapters from the last Refresh, so any connection carried
    // by one of them is left out.
    for (const wifi::WlanInterfaceRecord& record : m_interfaces) wireless.push_back(record.guid);
    std::vector<wifi::NetConRecord> sharable;
    for (const wifi::NetConRecord& connection : m_connections) {
        if (IsSharableConnection(connection, m_hosted.guid, wireless)) sharable.push_back(connection);
    }
    return sharable;
}

std::string TWiFiHelper::NetworkName() const {
    return Utf16ToUtf8(wifi::ReadText(m_hosted.name));
}

std::string TWiFiHelper::NetworkKey() const {
    return Utf16ToUtf8(wifi::ReadText(m_hosted.key));
}

WifiResult TWiFiHelper::Start(std::string_view name, std::string_view key, const wifi::Guid& connection) {
    if (!m_ready) return {};
    // Any non-zero result from the library becomes code 1, and m_startedHere is set only on
    // success.
    if (m_calls.start(Utf8ToUtf16(name), Utf8ToUtf16(key), connection) != 0) return {false, 1};
    m_startedHere = true;
    return {true, 0};
}

WifiResult TWiFiHelper::Stop() {
    if (!m_ready) return {};
    // m_startedHere stays set when stopping fails, so the destructor tries once more.
    if (m_calls.stop() != 0) return {false, 1};
    m_startedHere = false;
    return {true, 0};
}

}  // namespace tessel
