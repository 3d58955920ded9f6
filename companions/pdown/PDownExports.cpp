// "PDown.dll": the download engine's exports as the program looks them up. PPInit2 makes the
// engine, PPClose closes every download and ends it; between the two the task calls work on
// handles. Texts arrive as UTF-16.
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "base/TextCodec.h"
#include "net/PDownApi.h"
#include "pdown/PDownEngine.h"

namespace {

using tessel::PDownHandle;
using tessel::pdown::PDownEngine;

std::mutex g_engineMutex;
std::shared_ptr<PDownEngine> g_engine;

std::shared_ptr<PDownEngine> Engine() {
    std::lock_guard lock(g_engineMutex);
    return g_engine;
}

std::string Text(const char16_t* text) {
    return text == nullptr ? std::string() : tessel::Utf16ToUtf8(text);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int PPInit2(const char16_t*, int, const char16_t*) {
    std::lock_guard lock(g_engineMutex);
    if (!g_engine) g_engine = std::make_shared<PDownEngine>();
    return 1;
}

__attribute__((visibility("default"))) int PPClose() {
    std::shared_ptr<PDownEngine> engine;
    {
        std::lock_guard lock(g_engineMutex);
        engine.swap(g_engine);
    }
    // The last reference goes here (or with a call still under way), which closes every download.
    return engine ? 1 : 0;
}

__attribute__((visibility("default"))) PDownHandle PPStartTask(const char16_t* url, const char16_t* savePath, int,
                                                               std::uint8_t, tessel::PDownNotify* notify, void* context,
                                                               const char16_t*) {
    const auto engine = Engine();
    if (!engine) return 0;
    return engine->StartTask(Text(url), std::filesystem::path(Text(savePath)), notify, context);
}

__attribute__((visibility("default"))) int PPStopTask(PDownHandle handle) {
    const auto engine = Engine();
    return engine && engine->StopTask(handle) ? 1 : 0;
}

__attribute__((visibility("default"))) int PPRemoveTask(PDownHandle handle) {
    const auto engine = Engine();
    return engine && engine->RemoveTask(handle) ? 1 : 0;
}

__attribute__((visibility("default"))) int PPCloseHandle(PDownHandle handle) {
    const auto engine = Engine();
    return engine && engine->CloseHandle(handle) ? 1 : 0;
}

__attribute__((visibility("default"))) int PPQueryTaskEx(PDownHandle handle, void* block) {
    const auto engine = Engine();
    if (!engine || block == nullptr) return 0;
    tessel::PDownProgressBlock filled{};
    if (!engine->QueryTask(handle, filled)) return 0;
    std::memcpy(block, &filled, sizeof filled);
    return 1;
}

}  // extern "C"
