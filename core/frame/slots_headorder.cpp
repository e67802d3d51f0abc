// Slots of the head-family rotation and copy. Both walk the host's planes and
// output under one fault guard: a buffer shorter than its descriptor says
// ends the call with 0.
#include "frame/core_layer.h"
#include "headdata/head_copy.h"
#include "headdata/rotation.h"
#include "platform/fault_guard.h"

namespace quorvel {

int CQuorvelCoreLayer::RotateHeadData(HeadRotateParam* desc, int, int) {
    if (desc == nullptr) return 0;
    m_pRotateState = desc;
    return platform::GuardedCall([desc] { return RotateHeads(*desc); });
}

int CQuorvelCoreLayer::CopyHeadData(HeadCopyParam* desc) {
    if (desc == nullptr) return 0;
    m_copyState = CopyState{m_param.shiftenable, desc->paired == 1 ? 1 : 0, desc};
    return platform::GuardedCall([desc] { return CopyHeads(*desc); });
}

}  // namespace quorvel
