/*
 * Opens the engine's shared library from the program folder, looks up its six exports once, and
 * wraps them in a PowerSaveLibrary whose methods call straight through to them.
 * LoadPowerSaveLibrary hands the wrapper out only when every lookup succeeded, so callers never
 * reach a null function pointer.
 */
#include "powersave/PowerSaveLibrary.h"

#include <string>

#include "base/Log.h"
#include "platform/SharedLibrary.h"

namespace tessel {
namespace {

class LoadedPowerSaveLibrary final : public PowerSaveLibrary {
public:
    explicit LoadedPowerSaveLibrary(std::unique_ptr<platform::SharedLibrary> library) : m_library(std::move(library)) {
        // A missing export leaves its pointer null; Complete() reports this afterwards, so the
        // constructor itself never fails.
        m_preInit = m_library->Lookup<void(int, int, int*)>("PreInit");
        m_init = m_library->Lookup<std::uint8_t(const std::int32_t*)>("Init");
        m_finit = m_library->Lookup<void()>("Finit");
        m_getInfo = m_library->Lookup<int(int, const void*, void*)>("GetInfo");
        m_setInfo = m_library->Lookup<int(int, const void*, void*)>("SetInfo");
        m_checkScheme = m_library->Lookup<int()>("CheckScheme");
    }
    // CheckScheme is required here even though no method forwards to it.
    bool Complete() const { return m_preInit && m_init && m_finit && m_getInfo && m_setInfo && m_checkScheme; }

    void PreInit(int first, int second, int* brightnessSupport) override {
        m_preInit(first, second, brightnessSupport);
    }
    std::uint8_t Init(const std::int32_t* arguments) override { return m_init(arguments); }
    void Finit() override { m_finit(); }
    int GetInfo(int code, const void* in, void* out) override { return m_getInfo(code, in, out); }
    int SetInfo(int code, const void* in, void* out) override { return m_setInfo(code, in, out); }

private:
    // Keeps the library loaded while the function pointers below, which point into it, may still
    // be called.
    std::unique_ptr<platform::SharedLibrary> m_library;
    void (*m_preInit)(int, int, int*) = nullptr;
    std::uint8_t (*m_init)(const std::int32_t*) = nullptr;
    void (*m_finit)() = nullptr;
    int (*m_getInfo)(int, const void*, void*) = nullptr;
    int (*m_setInfo)(int, const void*, void*) = nullptr;
    int (*m_checkScheme)() = nullptr;
};

}  // namespace

std::unique_ptr<PowerSaveLibrary> LoadPowerSaveLibrary(const std::filesystem::path& programFolder) {
    std::string error;
    auto shared = platform::SharedLibrary::Open(programFolder / kPowerSaveLibraryName, &error);
    if (!shared) {
        TESSEL_TRACE("powersave", "engine library not loaded: " << error);
        return nullptr;
    }
    auto library = std::make_unique<LoadedPowerSaveLibrary>(std::move(shared));
    // Returning null here destroys the incomplete wrapper, and with it the loaded library.
    if (!library->Complete()) {
        TESSEL_TRACE("powersave", "engine library lacks an export");
        return nullptr;
    }
    return library;
}

}  // namespace tessel
