#pragma once
// A companion library loaded the way the hardware page loads it: by file name from the program
// folder, its exports looked up by name.
#include <gtest/gtest.h>

#include <string>

#include <dlfcn.h>

namespace tessel::vendor {

class VendorLibrary {
public:
    explicit VendorLibrary(const std::string& fileName)
        : m_handle(dlopen((std::string(TESSEL_PROGRAM_BUILD_DIR) + "/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (m_handle == nullptr) ADD_FAILURE() << "cannot load " << fileName << ": " << dlerror();
    }
    ~VendorLibrary() {
        if (m_handle != nullptr) dlclose(m_handle);
    }
    VendorLibrary(const VendorLibrary&) = delete;
    VendorLibrary& operator=(const VendorLibrary&) = delete;

    void* Handle() const { return m_handle; }

    /// The export `name` as a function of type `Function`, or nullptr (with a test failure).
    template <typename Function>
    Function Export(const char* name) const {
        if (m_handle == nullptr) return nullptr;
        auto* function = reinterpret_cast<Function>(dlsym(m_handle, name));
        if (function == nullptr) ADD_FAILURE() << "no export " << name;
        return function;
    }

private:
    void* m_handle;
};

using GetVendorPicFunction = int (*)(const char*, char*, int);
using GetVendorUrlFunction = int (*)(const char*, int, char*, int);
using KestrixResourceFunction = int (*)(const char*, int, const unsigned char**, int*);
using GetDllResourceFunction = int (*)(void*, const char*, int, unsigned char*, int);

}  // namespace tessel::vendor
