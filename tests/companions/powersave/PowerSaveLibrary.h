/*
 * Loads the power-save library from the program's build folder with dlopen, binds its six exports
 * to typed function pointers, and wraps the info calls in helpers that pass the fixed-layout State
 * and Levels blocks. PowerSaveMachine points environment variables (system root, buses, PATH,
 * desktop store) at a temporary folder, so the library's writes land in a copied fixture tree. A
 * test builds a machine before calling PreInit and Init, and ends the engine with finit while that
 * machine still exists.
 */
#pragma once
// The power-save library loaded as the program loads it, with the blocks as the program sees
// them, and the environment a test gives it: a copied sysfs fixture, a private runtime root and a
// system bus address of the test's own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/RuntimeRoot.h"
#include "support/TestSupport.h"

namespace tessel::powersave::test {

struct State {
    std::int32_t standby, brightness, wallpaper, screenSaver, displayOff;
};
static_assert(sizeof(State) == 20);

struct Levels {
    std::uint32_t capabilities;
    float measuredWatts;
    std::uint8_t reserved[24];
    std::int32_t performance;
    std::int32_t consumption;
    float savingRate;
};
// Layout: capabilities at 0, measuredWatts at 4, reserved bytes 8 to 31, performance at 32,
// consumption at 36 and savingRate at 40, for 44 bytes in all. The asserts pin these offsets so
// that Query reads each value from where the library wrote it.
static_assert(sizeof(Levels) == 44 && offsetof(Levels, performance) == 32 && offsetof(Levels, savingRate) == 40);

inline constexpr std::uint32_t kPowerProfilesBit = 1u << 0;
inline constexpr std::uint32_t kPlatformProfileBit = 1u << 1;
inline constexpr std::uint32_t kCpuFrequencyBit = 1u << 2;
inline constexpr std::uint32_t kBacklightBit = 1u << 3;
inline constexpr std::uint32_t kEnergyMeterBit = 1u << 4;
// Bit 31 stands apart from the control bits 0 to 4; the tests read it from Capabilities() to see
// that another power saver was found.
inline constexpr std::uint32_t kOtherSaverBit = 1u << 31;

class PowerSaveLibrary {
public:
    using PreInitFunction = void (*)(int, int, int*);
    using InitFunction = std::uint8_t (*)(const std::int32_t*);
    using FinitFunction = void (*)();
    using InfoFunction = int (*)(int, const void*, void*);
    using CheckSchemeFunction = int (*)();

    PowerSaveLibrary() {
        const auto path = std::filesystem::path(TESSEL_PROGRAM_BUILD_DIR) / "Kestrix_PowerSaveDll.dll";
        // RTLD_NOW resolves every undefined symbol at load time, so a library with a missing
        // dependency fails here with dlerror's text rather than on a later call.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            ADD_FAILURE() << dlerror();
            // On failure every function pointer stays null, so Loaded() is false and the test
            // fixture's SetUp stops the test.
            return;
        }
        Bind(preInit, "PreInit");
        Bind(init, "Init");
        Bind(finit, "Finit");
        Bind(getInfo, "GetInfo");
        Bind(setInfo, "SetInfo");
        Bind(checkScheme, "CheckScheme");
    }
    ~PowerSaveLibrary() {
        if (m_handle) dlclose(m_handle);
    }
    PowerSaveLibrary(const PowerSaveLibrary&) = delete;
    PowerSaveLibrary& operator=(const PowerSaveLibrary&) = delete;

    // True only when all six exports were found; the wrappers call through these pointers without
    // a null check.
    bool Loaded() const { return preInit && init && finit && getInfo && setInfo && checkScheme; }

    int PreInit() const {
        // Starts at -7, outside the 0 and 1 the tests expect, so a PreInit that never writes
        // through the pointer shows in the result.
        int brightness = -7;
        preInit(0, 0, &brightness);
        return brightness;
    }
    bool Init() const {
        const std::int32_t arguments[2] = {1, 1};
        return init(arguments) != 0;
    }
    // A call counts as a success when the low byte of its int result is nonzero; higher bits are
    // ignored.
    bool Start(int scheme) const { return (setInfo(0, &scheme, nullptr) & 0xFF) != 0; }
    bool Stop() const { return (setInfo(1, nullptr, nullptr) & 0xFF) != 0; }
    bool SetCooling(int scheme, bool cooling) const {
        const std::int32_t in[2] = {scheme, cooling ? 1 : 0};
        return (setInfo(8, in, nullptr) & 0xFF) != 0;
    }
    bool Apply(const State& state) const { return (setInfo(9, &state, nullptr) & 0xFF) != 0; }
    std::optional<State> Settings() const {
        State state{};
        if ((getInfo(5, nullptr, &state) & 0xFF) == 0) return std::nullopt;
        return state;
    }
    std::optional<Levels> Query(int scheme, bool onMains) const {
        const std::int32_t in[2] = {scheme, onMains ? 1 : 0};
        Levels levels{};
        if ((getInfo(3, in, &levels) & 0xFF) == 0) return std::nullopt;
        return levels;
    }
    std::uint32_t Capabilities() const {
        std::uint32_t bits = 0;
        // A failed call is recorded as a nonfatal failure and the bits are still returned; they
        // stay 0 when nothing was written.
        EXPECT_NE(getInfo(100, nullptr, &bits) & 0xFF, 0);
        return bits;
    }

    PreInitFunction preInit = nullptr;
    InitFunction init = nullptr;
    FinitFunction finit = nullptr;
    InfoFunction getInfo = nullptr;
    InfoFunction setInfo = nullptr;
    CheckSchemeFunction checkScheme = nullptr;

private:
    template <typename Function>
    void Bind(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(m_handle, name));
        if (!function) ADD_FAILURE() << "missing export " << name;
    }
    void* m_handle = nullptr;
};

// A copy of a fixture machine the library may write to, a private runtime root, and a system bus
// address (none unless given) so that the real machine is never touched.
class PowerSaveMachine {
public:
    // Members are built in declaration order: m_dir comes first, so m_root can be formed from it.
    // Unless an address is given, the system bus names a socket in the temp folder that this class
    // never creates. PATH is replaced by the tools folder alone.
    explicit PowerSaveMachine(const std::string& fixture, const std::optional<std::string>& busAddress = std::nullopt)
        : m_root(m_dir / "root"),
          m_sysRoot("KESTRIX_POWERSAVE_SYSROOT", m_root.string()),
          m_bus("DBUS_SYSTEM_BUS_ADDRESS", busAddress.value_or("unix:path=" + (m_dir / "no-bus").string())),
          m_sessionBus(std::in_place, "DBUS_SESSION_BUS_ADDRESS", std::nullopt),
          m_tools("PATH", (m_dir / "tools").string()),
          m_desktopStore("FAKE_DESKTOP_STORE", (m_dir / "desktop").string()) {
        std::filesystem::create_directories(m_root);
        std::filesystem::create_directories(m_dir / "tools");
        // An empty fixture name leaves the root empty, which gives a machine with no controls at
        // all.
        if (!fixture.empty()) {
            std::filesystem::copy(tessel::test::Fixture("powersave/" + fixture), m_root,
                                  std::filesystem::copy_options::recursive);
        }
    }

    const std::filesystem::path& Root() const { return m_root; }
    const std::filesystem::path& Runtime() const { return m_runtime.Path(); }
    std::filesystem::path NotePath() const { return m_runtime.Path() / "powersave-restore.note"; }

    std::string Read(const std::string& relative) const {
        auto text = tessel::test::ReadFile(m_root / relative);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }
    void Write(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories((m_root / relative).parent_path());
        tessel::test::WriteFile(m_root / relative, text);
    }
    void Remove(const std::string& relative) const { std::filesystem::remove_all(m_root / relative); }

    // Desktop tools are found only in the machine's own PATH folder: none unless installed here.
    // The fake `gsettings` and `pactl` keep their values in Desktop() and log calls to DesktopLog().
    void InstallDesktopTools() {
        for (const char* name : {"gsettings", "pactl"}) {
            std::filesystem::create_symlink(tessel::test::PeerProgram("FakeDesktopTool"), m_dir / "tools" / name);
        }
        m_sessionBus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_dir / "session-bus").string());
    }
    std::string Desktop(const std::string& name) const {
        const auto text = tessel::test::ReadFile(m_dir / "desktop");
        // Finds the name followed by a tab in the store written by FakeDesktopTool. For name mute
        // and the line mute<TAB>yes, the value starts 5 past start and runs to the newline. With
        // no newline, end is npos and substr stops at the text's end. Defaults the tool applies to
        // unset names are not seen here and give an empty string.
        const auto start = text.find(name + "\t");
        if (start == std::string::npos) return {};
        const auto end = text.find('\n', start);
        return text.substr(start + name.size() + 1, end - start - name.size() - 1);
    }
    std::string DesktopLog() const { return tessel::test::ReadFile(m_dir / "desktop.log"); }
    // A note as a process that died would have left it.
    void WriteNote(const std::string& text) const {
        // ASSERT_TRUE in this void helper returns only from the helper: the test is marked failed
        // but keeps running.
        ASSERT_TRUE(tessel::platform::RuntimeRoot());
        tessel::test::WriteFile(NotePath(), text);
    }

private:
    tessel::test::TempDir m_dir;
    std::filesystem::path m_root;
    tessel::test::ScopedRuntimeRoot m_runtime;
    tessel::test::ScopedEnv m_sysRoot;
    tessel::test::ScopedEnv m_bus;
    std::optional<tessel::test::ScopedEnv> m_sessionBus;
    tessel::test::ScopedEnv m_tools;
    tessel::test::ScopedEnv m_desktopStore;
};

inline constexpr const char* kPlatformProfile = "sys/firmware/acpi/platform_profile";
inline constexpr const char* kPolicy0Governor = "sys/devices/system/cpu/cpufreq/policy0/scaling_governor";
inline constexpr const char* kPolicy0Preference =
    "sys/devices/system/cpu/cpufreq/policy0/energy_performance_preference";
inline constexpr const char* kPolicy1Governor = "sys/devices/system/cpu/cpufreq/policy1/scaling_governor";
inline constexpr const char* kBrightness = "sys/class/backlight/intel_backlight/brightness";
inline constexpr const char* kBacklightPower = "sys/class/backlight/intel_backlight/bl_power";

}  // namespace tessel::powersave::test
