/*
 * Integration tests that load the power-save library through PowerSaveLibrary against a faked
 * machine. The machine is files under PowerSaveMachine's root, a private D-Bus carrying a fake
 * power-profiles daemon, a window directory that receives posted messages, and fake desktop tools
 * whose settings are read back. Each test follows the library's call order: PreInit, then Init,
 * then Start, SetCooling, Apply or setInfo, and finally finit or Stop to put the machine back. One
 * test uses a peer process to leave a restore note behind, and checks how a named mutex guards
 * that note.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PowerSaveLibrary.h"
#include "platform/MessageLoop.h"
#include "platform/NamedMutex.h"
#include "platform/WindowDirectory.h"
#include "support/BusObjectThread.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

namespace tessel::powersave::test {
namespace {

using namespace std::chrono_literals;

// A power-profiles service with ActiveProfile and Profiles, served from a thread of the test.
class FakePowerProfiles {
public:
    // The member order matters: m_vtable is built before m_object, which is given the vtable and
    // this pointer, so each callback receives the object as its data. ActiveProfile is writable
    // and is declared as emitting change signals; Profiles is constant.
    FakePowerProfiles(const std::string& address, const char* name, const char* path, std::string active)
        : m_active(std::move(active)),
          m_vtable{
              SD_BUS_VTABLE_START(0),
              SD_BUS_WRITABLE_PROPERTY("ActiveProfile", "s", GetActive, SetActive, 0,
                                       SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
              SD_BUS_PROPERTY("Profiles", "aa{sv}", GetProfiles, 0, SD_BUS_VTABLE_PROPERTY_CONST),
              SD_BUS_VTABLE_END,
          },
          m_object(address, name, path, name, m_vtable.data(), this) {}
    FakePowerProfiles(const FakePowerProfiles&) = delete;
    FakePowerProfiles& operator=(const FakePowerProfiles&) = delete;

    // The lock is needed because the bus callbacks run on the BusObjectThread, while the test
    // reads and switches the profile from its own thread.
    std::string Active() {
        std::lock_guard lock(m_mutex);
        return m_active;
    }
    // Another program (or the user) switches the profile.
    void SwitchBehindTheEngine(const std::string& profile) {
        std::lock_guard lock(m_mutex);
        m_active = profile;
    }

private:
    static int GetActive(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
                         sd_bus_error*) {
        auto* self = static_cast<FakePowerProfiles*>(data);
        std::lock_guard lock(self->m_mutex);
        return sd_bus_message_append(reply, "s", self->m_active.c_str());
    }
    // Any name other than the three profiles is refused with InvalidArgs and leaves the active
    // profile unchanged. The mutex is taken only after the name has been checked.
    static int SetActive(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* data,
                         sd_bus_error* error) {
        auto* self = static_cast<FakePowerProfiles*>(data);
        const char* profile = nullptr;
        const int result = sd_bus_message_read(value, "s", &profile);
        if (result < 0) return result;
        const std::string wanted(profile);
        if (wanted != "power-saver" && wanted != "balanced" && wanted != "performance") {
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such profile");
        }
        std::lock_guard lock(self->m_mutex);
        self->m_active = wanted;
        return 0;
    }
    static int GetProfiles(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                           sd_bus_error*) {
        // Each append runs only while every earlier step has succeeded. The first failure is then
        // returned instead of closing the container. The reply is an array of three dictionaries,
        // each holding a Driver entry and a Profile entry.
        int result = sd_bus_message_open_container(reply, 'a', "a{sv}");
        for (const char* profile : {"power-saver", "balanced", "performance"}) {
            if (result >= 0) {
                result = sd_bus_message_append(reply, "a{sv}", 2, "Driver", "s", "fake", "Profile", "s", profile);
            }
        }
        return result < 0 ? result : sd_bus_message_close_container(reply);
    }

    std::mutex m_mutex;
    std::string m_active;
    std::vector<sd_bus_vtable> m_vtable;
    // Last: its thread stops before the profile it serves goes.
    tessel::test::BusObjectThread m_object;
};

struct ProfileService {
    const char* name;
    const char* path;
};
// These are the two bus names the library may find the daemon under; the first test runs once for
// each.
constexpr ProfileService kServices[] = {
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
};

TEST(PowerSaveBus, SchemesSwitchTheDaemonProfileAndFinitRestoresIt) {
    PowerSaveLibrary library;
    ASSERT_TRUE(library.Loaded());
    tessel::test::PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    for (const auto& service : kServices) {
        SCOPED_TRACE(service.name);
        // Each pass gets its own machine and daemon on the one bus. The daemon starts at
        // "performance", so the restore at finit can be seen.
        PowerSaveMachine machine("laptop", bus.Address());
        FakePowerProfiles daemon(bus.Address(), service.name, service.path, "performance");
        library.PreInit();
        ASSERT_TRUE(library.Init());
        // The capability bit shows that Init found the daemon under this pass's name.
        EXPECT_NE(library.Capabilities() & kPowerProfilesBit, 0u);

        // Scheme 2 sets the daemon to power-saver and brightness to 480.
        ASSERT_TRUE(library.Start(2));
        EXPECT_EQ(daemon.Active(), "power-saver");
        EXPECT_EQ(machine.Read(kBrightness), "480");
        // The daemon owns the processor: neither the platform profile nor the governors are touched.
        EXPECT_EQ(machine.Read(kPlatformProfile), "performance");
        EXPECT_EQ(machine.Read(kPolicy0Governor), "performance");

        // Scheme 1 asks for balanced; switching cooling on afterwards moves the profile to
        // power-saver.
        ASSERT_TRUE(library.Start(1));
        EXPECT_EQ(daemon.Active(), "balanced");
        ASSERT_TRUE(library.SetCooling(1, true));
        EXPECT_EQ(daemon.Active(), "power-saver");
        // checkScheme gives 1 while the daemon still holds the profile the engine set. After an
        // outside switch it gives 0.
        EXPECT_EQ(library.checkScheme(), 1);
        daemon.SwitchBehindTheEngine("performance");
        EXPECT_EQ(library.checkScheme(), 0) << "the profile was changed behind the engine";

        // finit restores the profile seen at Init and a brightness of 800, and deletes the restore
        // note.
        library.finit();
        EXPECT_EQ(daemon.Active(), "performance");
        EXPECT_EQ(machine.Read(kBrightness), "800");
        EXPECT_FALSE(std::filesystem::exists(machine.NotePath()));
    }
}

TEST(PowerSaveBus, NoteOfAKilledProcessIsAppliedAtTheNextInit) {
    PowerSaveLibrary library;
    ASSERT_TRUE(library.Loaded());
    tessel::test::PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    PowerSaveMachine machine("laptop", bus.Address());
    FakePowerProfiles daemon(bus.Address(), kServices[0].name, kServices[0].path, "balanced");
    tessel::test::TempDir work;
    const auto ready = work / "ready";
    const auto libraryPath = std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / "Kestrix_PowerSaveDll.dll";
    // The peer loads the same library from the build folder, starts a scheme and then writes
    // "started" into the ready file. The loop waits up to 60 s for that file.
    tessel::test::PeerProcess peer("PowerSavePeer", {libraryPath.string(), ready.string()});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(tessel::test::ReadFile(ready), "started");
    EXPECT_EQ(daemon.Active(), "power-saver");
    EXPECT_EQ(machine.Read(kBrightness), "480");

    // While the peer lives its note is its own: a second engine may not change the machine.
    EXPECT_TRUE(tessel::platform::NamedMutex::Exists("powersave-restore.note"));
    library.PreInit();
    // While the peer holds the named mutex, a second engine's Init fails. Neither that failure nor
    // the finit that follows changes the profile.
    EXPECT_FALSE(library.Init());
    EXPECT_EQ(daemon.Active(), "power-saver");
    library.finit();

    // Killing the peer releases the mutex but leaves its note on disk. The next Init applies the
    // note, bringing back balanced and 800, and finit then removes the note and the mutex.
    peer.Kill();
    EXPECT_FALSE(tessel::platform::NamedMutex::Exists("powersave-restore.note"));
    ASSERT_TRUE(std::filesystem::exists(machine.NotePath()));
    EXPECT_EQ(daemon.Active(), "power-saver");
    ASSERT_TRUE(library.Init());
    EXPECT_EQ(daemon.Active(), "balanced");
    EXPECT_EQ(machine.Read(kBrightness), "800");
    library.finit();
    EXPECT_FALSE(std::filesystem::exists(machine.NotePath()));
    EXPECT_FALSE(tessel::platform::NamedMutex::Exists("powersave-restore.note"));
}

TEST(PowerSaveAwayMode, DisplayGoesOffAndTheUsersReturnIsPosted) {
    PowerSaveLibrary library;
    ASSERT_TRUE(library.Loaded());
    PowerSaveMachine machine("laptop");
    std::filesystem::create_directories(machine.Root() / "dev/input");
    const auto input = machine.Root() / "dev/input/event0";
    // The input device is a FIFO, so the test can write one byte to stand for a key press.
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);

    platform::MessageLoop loop;
    platform::WindowDirectory directory(loop);
    std::vector<std::uint32_t> received;
    const auto window = directory.CreateWindow("TFramePowerSave", "", [&](platform::WindowMessage& message) {
        received.push_back(message.message);
        return 0;
    });
    ASSERT_NE(window, 0u);

    library.PreInit();
    ASSERT_TRUE(library.Init());
    const auto handle = static_cast<std::int32_t>(window);
    // setInfo 5 with the window's handle enters away mode; a non-zero low byte of the result means
    // success.
    ASSERT_NE(library.setInfo(5, &handle, nullptr) & 0xFF, 0);
    EXPECT_EQ(machine.Read(kBacklightPower), "4");

    // A key press on the input device.
    const int writer = open(input.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "k", 1), 1);
    // The window's messages arrive only while this thread pumps the loop. The loop stops at the
    // first message or after 30 s.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (received.empty() && std::chrono::steady_clock::now() < deadline) loop.PumpFor(100ms);
    close(writer);
    // Exactly one message is expected, with the value 0x400 + 0x7B.
    ASSERT_EQ(received, std::vector<std::uint32_t>{0x400 + 0x7B});

    ASSERT_NE(library.setInfo(7, nullptr, nullptr) & 0xFF, 0);
    EXPECT_EQ(machine.Read(kBacklightPower), "0");
    // Leaving away mode a second time fails, because the first call already ended it.
    EXPECT_EQ(library.setInfo(7, nullptr, nullptr) & 0xFF, 0) << "not in away mode any more";

    // Finit ends away mode too.
    ASSERT_NE(library.setInfo(5, &handle, nullptr) & 0xFF, 0);
    // Away mode is entered again so that the next step shows finit alone ending it.
    EXPECT_EQ(machine.Read(kBacklightPower), "4");
    library.finit();
    EXPECT_EQ(machine.Read(kBacklightPower), "0");
    directory.DestroyWindow(window);
}

TEST(PowerSaveDesktop, IdleTimesAndMuteGoThroughTheDesktopAndComeBack) {
    PowerSaveLibrary library;
    ASSERT_TRUE(library.Loaded());
    PowerSaveMachine machine("laptop");
    machine.InstallDesktopTools();
    const std::string display = "org.gnome.desktop.session idle-delay";
    const std::string sleepOnMains = "org.gnome.settings-daemon.plugins.power sleep-inactive-ac-timeout";
    const std::string sleepOnMainsType = "org.gnome.settings-daemon.plugins.power sleep-inactive-ac-type";
    const std::string sleepOnBattery = "org.gnome.settings-daemon.plugins.power sleep-inactive-battery-timeout";

    library.PreInit();
    // Apply before Init only records values: Settings shows the first value as standby and the
    // last as displayOff, and the desktop log has no " set " yet.
    ASSERT_TRUE(library.Apply({600, -2, 1, 1, 300}));
    const auto settings = library.Settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->standby, 600);
    EXPECT_EQ(settings->displayOff, 300);
    EXPECT_EQ(settings->wallpaper, 0) << "no wallpaper is managed";
    EXPECT_EQ(machine.DesktopLog().find(" set "), std::string::npos) << "nothing changes before a scheme runs";

    ASSERT_TRUE(library.Init());
    ASSERT_TRUE(library.Start(2));
    // Start(2) writes the display delay as uint32 300, both sleep timeouts as 600 and the mains
    // sleep type as suspend.
    EXPECT_EQ(machine.Desktop(display), "uint32 300");
    EXPECT_EQ(machine.Desktop(sleepOnMains), "600");
    EXPECT_EQ(machine.Desktop(sleepOnBattery), "600");
    EXPECT_EQ(machine.Desktop(sleepOnMainsType), "'suspend'");

    // "Never" for stand-by, and the display left to the user again.
    ASSERT_TRUE(library.Apply({0, -2, 0, 0, -2}));
    // A standby of 0 gives a timeout of 0 with type 'nothing'. A display value of -2 puts the idle
    // delay back to 900.
    EXPECT_EQ(machine.Desktop(display), "uint32 900");
    EXPECT_EQ(machine.Desktop(sleepOnMains), "0");
    EXPECT_EQ(machine.Desktop(sleepOnMainsType), "'nothing'");

    // A window handle of 0 still enters away mode here, and it mutes the desktop; leaving away
    // mode unmutes it.
    const std::int32_t window = 0;
    ASSERT_NE(library.setInfo(5, &window, nullptr) & 0xFF, 0);
    EXPECT_EQ(machine.Desktop("mute"), "yes");
    ASSERT_NE(library.setInfo(7, nullptr, nullptr) & 0xFF, 0);
    EXPECT_EQ(machine.Desktop("mute"), "no");

    // Stop puts every key back to the desktop's earlier values: 900, 1200 on mains, 900 on
    // battery, and suspend.
    ASSERT_TRUE(library.Stop());
    EXPECT_EQ(machine.Desktop(display), "uint32 900");
    EXPECT_EQ(machine.Desktop(sleepOnMains), "1200");
    EXPECT_EQ(machine.Desktop(sleepOnBattery), "900");
    EXPECT_EQ(machine.Desktop(sleepOnMainsType), "'suspend'");
    library.finit();
}

}  // namespace
}  // namespace tessel::powersave::test
