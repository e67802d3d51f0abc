/*
 * Loads the core module with dlopen, looks up its create and destroy factories and makes module
 * objects through them. A failed load or lookup is kept as text for Error() rather than thrown, so
 * callers must check Loaded(). DefaultLibraryPath places the module relative to the running
 * executable's folder.
 */
#include "host/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace host {

CoreLibrary::CoreLibrary(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so a module with unresolved references fails here
    // rather than during a print.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        m_error = dlerror();
        return;
    }
    m_create = reinterpret_cast<CreateObjectCoreModuleFn>(dlsym(m_handle, "CreateObject_CoreModule"));
    m_destroy = reinterpret_cast<DestroyObjectCoreModuleFn>(dlsym(m_handle, "DestroyObject_CoreModule"));
    // Loaded() needs both factories, so one missing export leaves Create() returning null.
    if (!Loaded()) m_error = path + ": the library does not export the core module factory";
}

CoreLibrary::~CoreLibrary() {
    if (m_handle != nullptr) dlclose(m_handle);
}

CCoreModuleVirtual* CoreLibrary::Create() const {
    CCoreModuleVirtual* object = nullptr;
    // Only a factory result of 1 counts; any other result gives null even if the factory set
    // `object`.
    return Loaded() && m_create(&object) == 1 ? object : nullptr;
}

std::string DefaultLibraryPath() {
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // readlink does not terminate the string, so its length n builds it; on failure `exe` is empty
    // and `dir` becomes ".".
    std::string exe = n > 0 ? std::string(buf.data(), size_t(n)) : std::string();
    const auto slash = exe.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
    // A program run from the build tree finds the module it was built with;
    // an installed one finds the installed module beside its library folder.
    const std::string built = dir + "/../core/libQuorvelSell.so";
    if (access(built.c_str(), F_OK) == 0) return built;
    return dir + "/" QUORVEL_INSTALLED_LIBRARY;
}

}  // namespace host
