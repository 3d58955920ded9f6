// The Wi-Fi library as the program loads it: its simulated machine through TWiFiHelper, and its
// NetworkManager backend against a NetworkManager of the test's own on a private system bus.
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/SharedLibrary.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"
#include "tools/TWiFiHelper.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;

// The library is loaded from the program's build folder, the same file the program uses, for
// example WifiAssistDll.dll.
const std::filesystem::path kProgramFolder = TESSEL_PROGRAM_BUILD_DIR;

// Each test works on its own copy of the fixture, so the state the library writes never reaches
// the shared file.
std::filesystem::path SimulatedLaptop(const test::TempDir& dir) {
    const auto state = dir / "wifi.json";
    std::filesystem::copy_file(test::Fixture("wifi/laptop.json"), state);
    return state;
}

TEST(WifiHotspotLibrary, StartsStatusAndStopsOnTheSimulatedMachine) {
    test::TempDir dir;
    const auto state = SimulatedLaptop(dir);
    // With a state path the library works on the simulated machine. The later tests give none, and
    // it talks to NetworkManager over the system bus.
    auto helper = TWiFiHelper::FromLibrary(kProgramFolder, state);
    ASSERT_TRUE(helper->Ready());
    ASSERT_TRUE(helper->Refresh());
    // true asks for an adapter that can host and also has its radio on.
    EXPECT_TRUE(helper->HasHostingAdapter(true));
    EXPECT_FALSE(helper->IsRunning());
    EXPECT_EQ(helper->NetworkName(), "");
    // The wired connection only: the VPN and the wireless adapter itself are not offered.
    const auto sharable = helper->SharableConnections();
    ASSERT_EQ(sharable.size(), 1u);
    // Record names are fixed-size UTF-16 fields and are read up to their zero.
    EXPECT_EQ(wifi::ReadText(sharable[0].name), u"有线连接 1");
    EXPECT_EQ(wifi::FormatGuid(sharable[0].guid), "7c1e9d2a-4b3f-4a5e-8d6c-1f2e3d4c5b6a");

    // A non-ASCII name and a key with symbols go through the library unchanged.
    const WifiResult started = helper->Start("咖啡馆-5G", "k3y-with-symbols", sharable[0].guid);
    EXPECT_TRUE(started.ok);
    EXPECT_EQ(started.code, 0);
    ASSERT_TRUE(helper->Refresh());
    EXPECT_TRUE(helper->IsRunning());
    EXPECT_EQ(helper->NetworkName(), "咖啡馆-5G");
    EXPECT_EQ(helper->NetworkKey(), "k3y-with-symbols");

    EXPECT_TRUE(helper->Stop().ok);
    ASSERT_TRUE(helper->Refresh());
    EXPECT_FALSE(helper->IsRunning());
    // The machine remembers the hotspot's name and key for the next opening.
    EXPECT_EQ(helper->NetworkName(), "咖啡馆-5G");
}

TEST(WifiHotspotLibrary, TheSimulatedMachineRefusesWhatARealOneWould) {
    test::TempDir dir;
    const auto state = SimulatedLaptop(dir);
    auto helper = TWiFiHelper::FromLibrary(kProgramFolder, state);
    ASSERT_TRUE(helper->Refresh());
    const wifi::Guid wired = *wifi::ParseGuid("7c1e9d2a-4b3f-4a5e-8d6c-1f2e3d4c5b6a");
    // A connection that is not there cannot be shared.
    EXPECT_EQ(helper->Start("n", "abcd1234", *wifi::ParseGuid("00000000-0000-0000-0000-000000000001")).code, 1);

    // The radio switched off.
    std::string text = test::ReadFile(state);
    // 15 is the length of "\"radioOn\": true", the text being replaced.
    text.replace(text.find("\"radioOn\": true"), 15, "\"radioOn\": false");
    test::WriteFile(state, text);
    ASSERT_TRUE(helper->Refresh());
    // The adapter can still host, but with its radio off it no longer counts once the radio is
    // required. The start then fails and no hotspot runs.
    EXPECT_TRUE(helper->HasHostingAdapter(false));
    EXPECT_FALSE(helper->HasHostingAdapter(true));
    EXPECT_EQ(helper->Start("n", "abcd1234", wired).code, 1);
    ASSERT_TRUE(helper->Refresh());
    EXPECT_FALSE(helper->IsRunning());
}

TEST(WifiHotspotLibrary, AHotspotStartedByTheProgramEndsWithIt) {
    test::TempDir dir;
    const auto state = SimulatedLaptop(dir);
    {
        auto helper = TWiFiHelper::FromLibrary(kProgramFolder, state);
        ASSERT_TRUE(helper->Refresh());
        ASSERT_TRUE(helper->Start("tessel-3", "abcd1234", helper->SharableConnections().at(0).guid).ok);
    }
    auto after = TWiFiHelper::FromLibrary(kProgramFolder, state);
    ASSERT_TRUE(after->Refresh());
    EXPECT_FALSE(after->IsRunning());
}

TEST(WifiHotspotLibrary, EveryCallIsInertBeforeInitialisation) {
    // The exports are called directly, with no initialisation first, to check that each fails or
    // returns empty values and does nothing else.
    const auto library = platform::SharedLibrary::Open(kProgramFolder / "WifiAssistDll.dll");
    ASSERT_TRUE(library);
    auto* enumerate = library->Lookup<int(void**, int*)>("EnumWlanInterfaces");
    auto* release = library->Lookup<void(void*)>("FreeWlanInterfaces");
    auto* hosted = library->Lookup<void(void*)>("GetHostedNetworkInterface");
    auto* start = library->Lookup<int(const char16_t*, const char16_t*, const void*)>("WlanStartAP");
    ASSERT_TRUE(enumerate && release && hosted && start);
    // The pointer and the count are preset to values the call must overwrite, so the test can see
    // that it cleared both.
    void* records = reinterpret_cast<void*>(1);
    int count = -1;
    EXPECT_NE(enumerate(&records, &count), 0);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0);
    release(records);
    wifi::HostedNetworkBlock block;
    // The block is filled with 0xAB so that a state of 0 and an empty name can only come from the
    // call writing them.
    std::memset(static_cast<void*>(&block), 0xAB, sizeof block);
    hosted(&block);
    EXPECT_EQ(block.state, 0);
    EXPECT_EQ(wifi::ReadText(block.name), u"");
    const wifi::Guid guid{};
    EXPECT_NE(start(u"n", u"abcd1234", guid.data()), 0);
}

// True once `name` has an owner on the bus at `address`.
bool NameOwned(const std::string& address, const char* name) {
    // Each call opens its own client connection to the address and closes it before returning. Any
    // step that fails makes the answer false.
    sd_bus* bus = nullptr;
    bool owned = false;
    if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
        sd_bus_start(bus) >= 0) {
        sd_bus_message* reply = nullptr;
        int has = 0;
        // The bus driver's NameHasOwner replies with a boolean. It is read only when the call
        // itself succeeded.
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", nullptr, &reply, "s", name) >= 0 &&
            sd_bus_message_read(reply, "b", &has) >= 0) {
            owned = has != 0;
        }
        sd_bus_message_unref(reply);
    }
    sd_bus_flush_close_unref(bus);
    return owned;
}

TEST(WifiHotspotLibrary, WithoutNetworkManagerNoAdapterCanHost) {
    test::PrivateBus bus("system");
    ASSERT_FALSE(bus.Address().empty());
    // The variable must be set before FromLibrary runs, so that the library connects to the
    // private bus. It is restored when the test ends.
    const test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
    auto helper = TWiFiHelper::FromLibrary(kProgramFolder);
    ASSERT_TRUE(helper->Ready());
    ASSERT_TRUE(helper->Refresh());
    EXPECT_FALSE(helper->HasHostingAdapter(false));
    EXPECT_FALSE(helper->IsRunning());
    EXPECT_TRUE(helper->SharableConnections().empty());
    // With nothing answering on the bus, both start and stop report code 1.
    EXPECT_EQ(helper->Start("tessel-1", "abcd1234", {}).code, 1);
    EXPECT_EQ(helper->Stop().code, 1);  // nothing to ask: the stop cannot be confirmed
}

// NetworkManager on the private bus, managing no device of this machine and keeping its profiles
// and state in the test's folder.
class PrivateNetworkManager {
public:
    PrivateNetworkManager(const test::TempDir& dir, const std::string& address) {
        const auto config = dir / "NetworkManager.conf";
        std::filesystem::create_directories(dir / "connections");
        // The keyfile plugin keeps profiles in the test's connections folder. unmanaged-devices=*
        // keeps the daemon off the machine's adapters, and auth-polkit=false lets any caller on
        // the private bus use it.
        test::WriteFile(config,
                        "[main]\nplugins=keyfile\nauth-polkit=false\ndns=none\nrc-manager=unmanaged\n"
                        "no-auto-default=*\n[keyfile]\nunmanaged-devices=*\npath=" +
                            (dir / "connections").string() + "\n");
        // The child gets only the private bus address and a PATH, and none of the test's own
        // environment.
        const std::string environment = "DBUS_SYSTEM_BUS_ADDRESS=" + address;
        const std::vector<std::string> arguments = {"NetworkManager",
                                                    "--no-daemon",
                                                    "--config=" + config.string(),
                                                    "--config-dir=" + (dir / "conf.d").string(),
                                                    "--intern-config=" + (dir / "intern.conf").string(),
                                                    "--state-file=" + (dir / "NetworkManager.state").string(),
                                                    "--pid-file=" + (dir / "NetworkManager.pid").string()};
        std::vector<char*> argv;
        // The argv entries point into `arguments`, which lives until posix_spawnp returns. The
        // list ends with the null that exec requires.
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        char* envp[] = {const_cast<char*>(environment.c_str()), const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"),
                        nullptr};
        // If the spawn fails, m_pid stays -1, so Started reports false and the destructor signals
        // nothing.
        if (posix_spawnp(&m_pid, "NetworkManager", nullptr, nullptr, argv.data(), envp) != 0) m_pid = -1;
    }
    ~PrivateNetworkManager() {
        if (m_pid > 0) {
            // SIGTERM is followed by a blocking waitpid, so the daemon is gone and reaped before
            // the temp folder is removed.
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    PrivateNetworkManager(const PrivateNetworkManager&) = delete;
    PrivateNetworkManager& operator=(const PrivateNetworkManager&) = delete;

    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

bool NetworkManagerInstalled() {
    // The binary counts as installed when an executable NetworkManager is found in any of these
    // folders.
    for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin"}) {
        if (access((std::filesystem::path(folder) / "NetworkManager").c_str(), X_OK) == 0) return true;
    }
    return false;
}

TEST(WifiHotspotLibrary, NetworkManagerWithoutWifiDevicesReportsNoHostingAdapter) {
    // The test is skipped, rather than failed, on machines that cannot run the daemon.
    if (geteuid() != 0) GTEST_SKIP() << "NetworkManager needs root to start";
    if (!NetworkManagerInstalled()) GTEST_SKIP() << "NetworkManager is not installed (scripts/setup installs it)";
    test::TempDir dir;
    // A hotspot profile from an earlier run: the library reads its name and key from
    // NetworkManager, so the answers below came from NetworkManager and not from an empty reply.
    std::filesystem::create_directories(dir / "connections");
    const auto profile = dir / "connections" / "TesselWiFi.nmconnection";
    test::WriteFile(profile,
                    "[connection]\nid=TesselWiFi\nuuid=5d7c0d6e-9a7b-4d1f-8f3c-2b6c1f0e4a11\ntype=wifi\n"
                    "autoconnect=false\n[wifi]\nmode=ap\nssid=tessel-42\n[wifi-security]\nkey-mgmt=wpa-psk\n"
                    "psk=abcd1234efgh\n[ipv4]\nmethod=shared\n[ipv6]\nmethod=ignore\n");
    // NetworkManager's keyfile plugin ignores profiles that other users can read, so the file is
    // narrowed to owner read and write.
    std::filesystem::permissions(profile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    test::PrivateBus bus("system");
    ASSERT_FALSE(bus.Address().empty());
    PrivateNetworkManager manager(dir, bus.Address());
    ASSERT_TRUE(manager.Started());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The daemon's name is polled every 100 ms for up to 30 seconds. The check is then asserted
    // once more so that a time-out fails with a message.
    while (!NameOwned(bus.Address(), "org.freedesktop.NetworkManager") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(NameOwned(bus.Address(), "org.freedesktop.NetworkManager")) << "NetworkManager did not come up";

    const test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
    auto helper = TWiFiHelper::FromLibrary(kProgramFolder);
    ASSERT_TRUE(helper->Refresh());
    // The name and key come from the profile written above, so they prove the helper reached the
    // daemon.
    EXPECT_EQ(helper->NetworkName(), "tessel-42");
    EXPECT_EQ(helper->NetworkKey(), "abcd1234efgh");
    EXPECT_FALSE(helper->IsRunning());
    EXPECT_FALSE(helper->HasHostingAdapter(false));
    EXPECT_TRUE(helper->SharableConnections().empty());
    // Nothing to host on: the start fails and nothing of the machine changes.
    const WifiResult started = helper->Start("tessel-42", "abcd1234efgh", {});
    EXPECT_FALSE(started.ok);
    EXPECT_EQ(started.code, 1);
    // Stop succeeds here because a running daemon confirms that nothing runs, unlike the bus
    // without NetworkManager, where stop gave code 1.
    EXPECT_TRUE(helper->Stop().ok);  // not running: nothing to stop
}

}  // namespace
}  // namespace tessel
