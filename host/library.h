// The core module loaded at run time, as a print server loads it.
#pragma once

#include <string>

#include "quorvel/core_module.h"

namespace host {

class CoreLibrary {
public:
    // Loads the library from `path`; Error() says why when it fails.
    explicit CoreLibrary(const std::string& path);
    ~CoreLibrary();
    CoreLibrary(const CoreLibrary&) = delete;
    CoreLibrary& operator=(const CoreLibrary&) = delete;

    bool Loaded() const { return m_create != nullptr && m_destroy != nullptr; }
    const std::string& Error() const { return m_error; }
    CCoreModuleVirtual* Create() const;
    void Destroy(CCoreModuleVirtual* object) const { m_destroy(object); }

private:
    void* m_handle = nullptr;
    CreateObjectCoreModuleFn m_create = nullptr;
    DestroyObjectCoreModuleFn m_destroy = nullptr;
    std::string m_error;
};

// libQuorvelSell.so beside the running executable's build tree.
std::string DefaultLibraryPath();

}  // namespace host
