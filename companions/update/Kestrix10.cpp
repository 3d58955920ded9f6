// "Kestrix10.dll": the program's update library. InitUpdate remembers the mode, Update starts one
// check on a thread of its own and UninitUpdate ends it; the stages reach the program through its
// notification. The key that signs the update manifests is built in.
#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>

#include "UpdateCheck.h"
#include "base/TextCodec.h"
#include "net/WebServiceAddress.h"
#include "platform/PrivateProfile.h"
#include "update/UpdateApi.h"

#ifndef TESSEL_UPDATE_PUBLIC_KEY_HEX
#error "the build gives the public key of the update manifests"
#endif

namespace {

using namespace tessel::update;

std::mutex g_mutex;
int g_mode = -1;
std::unique_ptr<UpdateCheck> g_check;

// The folder this library was loaded from: the program folder.
std::filesystem::path LibraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) return {};
    return std::filesystem::absolute(info.dli_fname).parent_path();
}

std::string Text(const char16_t* text) {
    return text == nullptr ? std::string() : tessel::Utf16ToUtf8(text);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int InitUpdate(int mode) {
    std::lock_guard lock(g_mutex);
    g_mode = mode;
    return PublicKeyFromHex(TESSEL_UPDATE_PUBLIC_KEY_HEX) ? 1 : 0;
}

__attribute__((visibility("default"))) int Update(const char16_t* identity, const char16_t* version,
                                                  UpdateNotifyFunction* notify, void* context) {
    std::lock_guard lock(g_mutex);
    if (g_mode < 0 || notify == nullptr || g_check) return 0;
    UpdateCheckSettings settings;
    settings.programFolder = LibraryFolder();
    settings.serverBase = tessel::platform::GetPrivateProfileString("Update", "Server", tessel::kDefaultWebServiceBase,
                                                                    settings.programFolder / "Kestrix.set");
    settings.key = *PublicKeyFromHex(TESSEL_UPDATE_PUBLIC_KEY_HEX);
    settings.identity = Text(identity);
    settings.version = Text(version);
    g_check = std::make_unique<UpdateCheck>(std::move(settings), [notify, context](int stage, int percent, int result) {
        notify(0, stage, percent, result, context);
    });
    g_check->Start();
    return 1;
}

__attribute__((visibility("default"))) void UninitUpdate() {
    std::unique_ptr<UpdateCheck> check;
    {
        std::lock_guard lock(g_mutex);
        check.swap(g_check);
        g_mode = -1;
    }
    // Joined here: no notification after this returns.
    check.reset();
}

}  // extern "C"
