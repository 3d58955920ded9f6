/*
 * Implements PowerSaveLibrary over a FakeEngine that logs each call as a short text line and
 * answers from fields a test sets, plus a settings file of the test's own. The engine is held
 * through a shared_ptr, so the test keeps reading the log and changing answers after the library
 * has been handed to a link. Every override first builds an Enter guard, then records its call,
 * then answers, so overlapping calls from two threads show up in overlapped. TestSettings points a
 * SettingsContext at a file inside its own TempDir, so each test's store starts from its own file.
 */
#pragma once
// An engine library that records every call and answers as told, and the settings file a test's
// link works on.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "powersave/PowerSaveLibrary.h"
#include "powersave/PowerSaveRecords.h"
#include "settings/SettingsStore.h"
#include "support/TestSupport.h"

namespace tessel::test {

// The mutex guards only the call log; the answer fields and the settings are read by the overrides
// without it.
struct FakeEngine {
    std::mutex mutex;
    std::vector<std::string> calls;  // "PreInit", "Init 1 1", "Get 5", "Set 0 2", "Finit"
    int brightnessSupport = 1;
    bool initAnswer = true;
    bool startAnswer = true;
    bool stopAnswer = true;
    bool coolingAnswer = true;
    bool awayAnswer = true;
    bool settingsReadable = true;
    PowerSaveState settings{600, -2, 1, 0, 300};
    std::int32_t performance = 70;
    std::int32_t consumption = 85;
    float rate = 0.0001f;
    // Calls running at once: a second one means the wrapper let two threads in.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    void Record(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    // Returns a copy taken under the lock, so a test can compare the log while other threads keep
    // appending to it.
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
    void Clear() {
        std::lock_guard lock(mutex);
        calls.clear();
    }
    // Matches whole entries only, so Count("Set 0 1") does not count "Set 0 2" or "Set 0 12".
    int Count(const std::string& call) {
        std::lock_guard lock(mutex);
        int count = 0;
        for (const auto& entry : calls) count += entry == call ? 1 : 0;
        return count;
    }
};

class FakePowerSaveLibrary final : public PowerSaveLibrary {
public:
    explicit FakePowerSaveLibrary(std::shared_ptr<FakeEngine> engine) : m_engine(std::move(engine)) {}

    // Logs both numbers, then writes the scripted support value through the pointer, which the
    // caller must supply.
    void PreInit(int first, int second, int* brightnessSupport) override {
        Enter guard(*m_engine);
        m_engine->Record("PreInit " + std::to_string(first) + " " + std::to_string(second));
        *brightnessSupport = m_engine->brightnessSupport;
    }
    std::uint8_t Init(const std::int32_t* arguments) override {
        Enter guard(*m_engine);
        // Only the first two arguments are logged, so the caller's array must hold at least two
        // values.
        m_engine->Record("Init " + std::to_string(arguments[0]) + " " + std::to_string(arguments[1]));
        return m_engine->initAnswer ? 1 : 0;
    }
    void Finit() override {
        Enter guard(*m_engine);
        m_engine->Record("Finit");
    }
    // Only kGetLevels logs its two input values; when settingsReadable is false the settings
    // request returns 0 and leaves out untouched, and unknown codes also return 0.
    int GetInfo(int code, const void* in, void* out) override {
        Enter guard(*m_engine);
        std::string call = "Get " + std::to_string(code);
        if (code == kGetLevels) call += " " + Ints(in, 2);
        m_engine->Record(call);
        if (code == kGetSettings) {
            if (!m_engine->settingsReadable) return 0;
            std::memcpy(out, &m_engine->settings, sizeof(PowerSaveState));
            return 0x101;  // only the low byte counts
        }
        if (code == kGetLevels) {
            // Zero-initialised so any field not set below reaches the caller as 0.
            PowerSaveLevels levels{};
            levels.performanceLevel = m_engine->performance;
            levels.consumptionLevel = m_engine->consumption;
            levels.savingRate = m_engine->rate;
            std::memcpy(out, &levels, sizeof levels);
            return 1;
        }
        return 0;
    }
    // How many input values are logged depends on the code: kSetPowerEvent with {6, 7, 0, 0} logs
    // "Set <code> 6 7 0 0". Codes not listed log the code alone and answer 1.
    int SetInfo(int code, const void* in, void*) override {
        Enter guard(*m_engine);
        std::string call = "Set " + std::to_string(code);
        if (code == kSetStart || code == kSetEnterAwayMode) call += " " + Ints(in, 1);
        if (code == kSetCooling) call += " " + Ints(in, 2);
        if (code == kSetPowerEvent) call += " " + Ints(in, 4);
        if (code == kSetApplySettings) call += " " + Ints(in, 5);
        m_engine->Record(call);
        switch (code) {
            case kSetStart:
                return m_engine->startAnswer ? 1 : 0x100;  // a high byte alone is a failure
            case kSetStop:
                return m_engine->stopAnswer ? 1 : 0;
            case kSetCooling:
                return m_engine->coolingAnswer ? 1 : 0;
            case kSetEnterAwayMode:
                return m_engine->awayAnswer ? 1 : 0;
            default:
                return 1;
        }
    }

private:
    // fetch_add returns the count before this call, so a nonzero result means another call is
    // still inside; the yield widens the window for a second thread to arrive. The destructor
    // decrements on every return path.
    struct Enter {
        explicit Enter(FakeEngine& engine) : m_engine(engine) {
            if (m_engine.inside.fetch_add(1) != 0) m_engine.overlapped = true;
            std::this_thread::yield();
        }
        ~Enter() { m_engine.inside.fetch_sub(1); }
        FakeEngine& m_engine;
    };
    // Reads count consecutive 4-byte integers with memcpy, so the input needs no alignment but
    // must hold 4 * count bytes; inputs {0, 2} with count 2 give "0 2".
    static std::string Ints(const void* in, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            std::int32_t value = 0;
            std::memcpy(&value, static_cast<const char*>(in) + static_cast<std::size_t>(i) * 4, 4);
            text += (i ? " " : "") + std::to_string(value);
        }
        return text;
    }
    std::shared_ptr<FakeEngine> m_engine;
};

/// A settings file of the test's own.
class TestSettings {
public:
    // Store builds a new SettingsStore on the same context each time, so writes through one store
    // are seen by the next.
    TestSettings() { m_context.settingsFile = m_dir / "Kestrix.set"; }
    const SettingsContext& Context() const { return m_context; }
    SettingsStore Store() const { return SettingsStore(m_context); }

private:
    TempDir m_dir;
    SettingsContext m_context;
};

}  // namespace tessel::test
