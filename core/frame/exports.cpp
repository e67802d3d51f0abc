// The library's two exports.
#include <new>

#include "frame/core_layer.h"

// C names with default visibility, so the host can look both exports up by name.
#define QUORVEL_EXPORT extern "C" __attribute__((visibility("default")))

QUORVEL_EXPORT int CreateObject_CoreModule(CCoreModuleVirtual** object) {
    // Returns 1 on success and 0 for a null out-pointer or a failed allocation.
    if (object == nullptr) return 0;
    *object = new (std::nothrow) quorvel::CQuorvelCoreLayer();
    return *object != nullptr ? 1 : 0;
}

QUORVEL_EXPORT void DestroyObject_CoreModule(CCoreModuleVirtual* object) {
    delete static_cast<quorvel::CQuorvelCoreLayer*>(object);
}
