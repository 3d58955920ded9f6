#pragma once
/// A shared library loaded into this process: the stand-in for LoadLibrary, GetProcAddress and
/// FreeLibrary.
///
/// A library is opened by path, never by a bare name searched along the library path: a relative
/// path is made absolute first. It is loaded with RTLD_NOW | RTLD_LOCAL, so a library that lacks a
/// symbol it needs fails to load at once instead of failing at its first call, and its own symbols
/// never stand in for those of another library. Functions are looked up by their C-linkage name.
/// Closing drops this reference (dlclose); the library leaves the process when the last one goes.
#include <bit>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace tessel::platform {

class SharedLibrary {
public:
    /// Loads the library at `path`; null when it cannot be loaded (missing, not a shared object,
    /// an unresolved symbol). `error`, when given, receives the loader's reason.
    static std::unique_ptr<SharedLibrary> Open(const std::filesystem::path& path, std::string* error = nullptr);

    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    /// The address of the exported symbol `name`; null when the library has none.
    void* Symbol(const std::string& name) const;

    /// The exported function `name` as a pointer of type `Function*`; null when it is missing.
    /// The caller names the type the library's contract gives the function.
    template <typename Function>
    Function* Lookup(const std::string& name) const {
        static_assert(std::is_function_v<Function>, "Lookup takes a function type, such as int(const char*)");
        return std::bit_cast<Function*>(Symbol(name));
    }

    /// The loader's handle of the library, for a library whose contract takes a module handle.
    void* Handle() const { return m_handle; }

    /// The path it was loaded from (absolute).
    const std::filesystem::path& Path() const { return m_path; }

private:
    SharedLibrary(void* handle, std::filesystem::path path);

    void* m_handle;
    std::filesystem::path m_path;
};

}  // namespace tessel::platform
