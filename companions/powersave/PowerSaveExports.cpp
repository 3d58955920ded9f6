// The six functions the program looks up in "Kestrix_PowerSaveDll.dll". Every call is served under
// one lock: the program calls from its UI thread and from its power-save thread.
//
// Blocks behind the pointers (all little-endian 32-bit):
//   GetInfo 5    out PowerSaveState
//   GetInfo 3    in  int scheme, int 1 on mains / 0 on battery; out PowerSaveLevels (44 bytes)
//   GetInfo 100  out uint32 Capability bits (diagnostics; the program never asks)
//   SetInfo 0    in  int scheme
//   SetInfo 1    -
//   SetInfo 5    in  int32 window handle of the page, which gets WM_USER+0x7B when the user returns
//   SetInfo 6    in  four ints: message, wParam, lParam, result
//   SetInfo 7    -
//   SetInfo 8    in  int scheme, int 1 cooling / 0 normal
//   SetInfo 9    in  PowerSaveState
// The answer's low byte is 1 on success. Codes 5 of GetInfo and 9 of SetInfo work before Init;
// the others answer 0 until Init has succeeded.
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "PowerSaveEngine.h"
#include "PowerSaveRecords.h"

#define KESTRIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace tessel::powersave {
namespace {

std::mutex g_mutex;
std::unique_ptr<PowerSaveEngine> g_engine;
// The user's settings outlive an engine that was finalised (until the next PreInit).
std::optional<PowerSaveState> g_userSettings;

PowerSaveEngine& Engine() {
    if (!g_engine) {
        g_engine = std::make_unique<PowerSaveEngine>(EngineEnvironment::FromProcess());
        if (g_userSettings) g_engine->ApplySettings(*g_userSettings);
    }
    return *g_engine;
}

std::int32_t ReadInt(const void* in, std::size_t index) {
    std::int32_t value = 0;
    std::memcpy(&value, static_cast<const char*>(in) + index * 4, sizeof value);
    return value;
}

int GetInfo(int code, const void* in, void* out) {
    auto& engine = Engine();
    if (!out) return 0;
    switch (code) {
        case kGetSettings: {
            const PowerSaveState state = engine.Settings();
            std::memcpy(out, &state, sizeof state);
            return 1;
        }
        case kGetLevels: {
            if (!engine.Initialized() || !in) return 0;
            const PowerSaveLevels levels = engine.Levels(ReadInt(in, 0), ReadInt(in, 1) != 0);
            std::memcpy(out, &levels, sizeof levels);
            return 1;
        }
        case kGetCapabilities: {
            const std::uint32_t bits = engine.Capabilities();
            std::memcpy(out, &bits, sizeof bits);
            return 1;
        }
        default:
            return 0;
    }
}

int SetInfo(int code, const void* in) {
    auto& engine = Engine();
    if (code == kApplySettings) {
        if (!in) return 0;
        PowerSaveState state{};
        std::memcpy(&state, in, sizeof state);
        const bool applied = engine.ApplySettings(state);
        g_userSettings = engine.Settings();
        return applied ? 1 : 0;
    }
    if (!engine.Initialized()) return 0;
    switch (code) {
        case kStartScheme:
            return in && engine.Start(ReadInt(in, 0)) ? 1 : 0;
        case kStop:
            return engine.Stop() ? 1 : 0;
        case kEnterAwayMode:
            return in && engine.EnterAwayMode(ReadInt(in, 0)) ? 1 : 0;
        case kPowerEvent:
            return in && engine.PowerEvent(static_cast<std::uint32_t>(ReadInt(in, 0)),
                                           static_cast<std::uint32_t>(ReadInt(in, 1)))
                       ? 1
                       : 0;
        case kLeaveAwayMode:
            return engine.LeaveAwayMode() ? 1 : 0;
        case kSetCooling:
            return in && engine.SetCooling(ReadInt(in, 0), ReadInt(in, 1) != 0) ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace
}  // namespace tessel::powersave

using tessel::powersave::g_engine;
using tessel::powersave::g_mutex;

// Starts a fresh engine (the environment is read now) and puts back what a process that died left
// changed. `brightnessSupport` gets 1 when the screen brightness can be lowered.
KESTRIX_EXPORT void PreInit(int, int, int* brightnessSupport) {
    std::lock_guard lock(g_mutex);
    if (g_engine && !g_engine->Initialized()) g_engine.reset();
    // The program starts with the machine's defaults; the user's choices last until it ends.
    if (!g_engine) tessel::powersave::g_userSettings.reset();
    const bool brightness = tessel::powersave::Engine().PreInit();
    if (brightnessSupport) *brightnessSupport = brightness ? 1 : 0;
}

// arguments: the flat-panel flag and 1. Nonzero when the engine may change the machine.
KESTRIX_EXPORT std::uint8_t Init(const std::int32_t* arguments) {
    static_cast<void>(arguments);  // both panel kinds are dimmed through the same backlight class
    std::lock_guard lock(g_mutex);
    return tessel::powersave::Engine().Init() ? 1 : 0;
}

// Leaves away mode, restores every value the engine changed and drops the restore note.
KESTRIX_EXPORT void Finit() {
    std::lock_guard lock(g_mutex);
    if (!g_engine) return;
    g_engine->Finit();
    g_engine.reset();
}

KESTRIX_EXPORT int GetInfo(int code, const void* in, void* out) {
    std::lock_guard lock(g_mutex);
    return tessel::powersave::GetInfo(code, in, out);
}

KESTRIX_EXPORT int SetInfo(int code, const void* in, void* out) {
    static_cast<void>(out);  // no code answers through it
    std::lock_guard lock(g_mutex);
    return tessel::powersave::SetInfo(code, in);
}

// 1 while the scheme the engine set is still in effect.
KESTRIX_EXPORT int CheckScheme() {
    std::lock_guard lock(g_mutex);
    return g_engine && g_engine->CheckScheme() ? 1 : 0;
}
