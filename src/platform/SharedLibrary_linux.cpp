/*
 * Wraps dlopen, dlsym and dlclose. Open resolves the path and loads the library, and only on
 * success builds the object that owns the handle; the destructor releases that handle.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>

#include "base/Log.h"

namespace tessel::platform {

SharedLibrary::SharedLibrary(void* handle, std::filesystem::path path) : m_handle(handle), m_path(std::move(path)) {}

SharedLibrary::~SharedLibrary() {
    if (m_handle) ::dlclose(m_handle);
}

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::filesystem::path& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no library path";
        return nullptr;
    }
    // dlopen searches the library path for a name without a slash; an absolute path never searches.
    std::error_code failure;
    // E.g. "lib/x.so" becomes <working folder>/lib/x.so, so the working folder at the time of Open
    // decides which file is loaded.
    std::filesystem::path absolute = std::filesystem::absolute(path, failure);
    if (failure || absolute.empty()) {
        if (error) *error = "cannot resolve " + path.string();
        return nullptr;
    }
    ::dlerror();
    // The dlerror call just before clears any older message, so the text read on failure belongs
    // to this dlopen.
    void* handle = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        const std::string text = reason ? reason : "cannot load " + absolute.string();
        TESSEL_TRACE("platform", "library not loaded: " << text);
        if (error) *error = text;
        return nullptr;
    }
    TESSEL_TRACE("platform", "loaded library " << absolute.string());
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, std::move(absolute)));
}

void* SharedLibrary::Symbol(const std::string& name) const {
    if (name.empty()) return nullptr;
    ::dlerror();
    // A null result is passed on as a missing symbol; the dlerror call before it leaves no stale
    // error behind this lookup.
    void* address = ::dlsym(m_handle, name.c_str());
    if (!address) TESSEL_TRACE("platform", "no symbol " << name << " in " << m_path.string());
    return address;
}

}  // namespace tessel::platform
