// Slots of the head-family rotation and copy. Both walk the host's planes and
// output under one fault guard: a buffer shorter than its descriptor says
// ends the call with 0.
#include "frame/core_layer.h"
#include "headdata/head_copy.h"
#include "headdata/rotation.h"
#include "platform/fault_guard.h"

namespace quorvel {

// The kernels' working storage lives here, outside the guard, so that a
// fault, which leaves them without their destructors, loses none of it.
int CQuorvelCoreLayer::RotateHeadData(HeadRotateParam* desc, int, int) {
    if (desc == nullptr) return 0;
    m_pRotateState = desc;
    HeadScratch scratch;
    return platform::GuardedCall([desc, &scratch] { return RotateHeads(*desc, platform::ActiveLevel(), scratch); });
}

// The copy state reads the descriptor too, so it is taken under the guard.
int CQuorvelCoreLayer::CopyHeadData(HeadCopyParam* desc) {
    if (desc == nullptr) return 0;
    HeadScratch scratch;
    return platform::GuardedCall([this, desc, &scratch] {
        m_copyState = CopyState{m_param.shiftenable, desc->paired == 1 ? 1 : 0, desc};
        return CopyHeads(*desc, platform::ActiveLevel(), scratch);
    });
}

}  // namespace quorvel
