#include "host/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace host {

CoreLibrary::CoreLibrary(const std::string& path) {
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        m_error = dlerror();
        return;
    }
    m_create = reinterpret_cast<CreateObjectCoreModuleFn>(dlsym(m_handle, "CreateObject_CoreModule"));
    m_destroy = reinterpret_cast<DestroyObjectCoreModuleFn>(dlsym(m_handle, "DestroyObject_CoreModule"));
    if (!Loaded()) m_error = path + ": the library does not export the core module factory";
}

CoreLibrary::~CoreLibrary() {
    if (m_handle != nullptr) dlclose(m_handle);
}

CCoreModuleVirtual* CoreLibrary::Create() const {
    CCoreModuleVirtual* object = nullptr;
    return Loaded() && m_create(&object) == 1 ? object : nullptr;
}

std::string DefaultLibraryPath() {
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    std::string exe = n > 0 ? std::string(buf.data(), size_t(n)) : std::string();
    const auto slash = exe.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
    return dir + "/../core/libQuorvelSell.so";
}

}  // namespace host
