/*
 * Wraps a core object made by the loaded library, refusing a null one and releasing its job and
 * buffers on destruction.
 */
#include "host/core_object.h"

#include "host/cli.h"

namespace host {

CoreObject::~CoreObject() {
    if (m_open) m_core->CloseJob();
    m_core->FreeTemplateData();
    m_core->FreeFogTData();
    m_core->FreeSysDataBuffers();
    // Last, since the calls above still use the object.
    m_library.Destroy(m_core);
}

std::unique_ptr<CoreObject> NewCoreObject(const CoreLibrary& library) {
    CCoreModuleVirtual* made = library.Create();
    if (made == nullptr) throw HostError(kExitFailed, "the core module made no object");
    return std::make_unique<CoreObject>(library, made);
}

}  // namespace host
