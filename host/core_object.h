// A core object of the loaded library, freed with its template buffers
// however the print ends.
#pragma once

#include <memory>

#include "host/library.h"

namespace host {

class CoreObject {
public:
    CoreObject(const CoreLibrary& library, CCoreModuleVirtual* core) : m_library(library), m_core(core) {}
    ~CoreObject();
    CoreObject(const CoreObject&) = delete;
    CoreObject& operator=(const CoreObject&) = delete;

    CCoreModuleVirtual* Core() const { return m_core; }
    // Set while a job is open on the object: it is closed first.
    void SetOpen(bool open) { m_open = open; }

private:
    const CoreLibrary& m_library;
    CCoreModuleVirtual* m_core;
    bool m_open = false;
};

// A new object of `library`; HostError(kExitFailed) when it makes none.
std::unique_ptr<CoreObject> NewCoreObject(const CoreLibrary& library);

}  // namespace host
