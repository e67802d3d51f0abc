// Slots of the head-family rotation and copy.
#include "frame/core_layer.h"
#include "headdata/head_copy.h"
#include "headdata/rotation.h"

namespace quorvel {

int CQuorvelCoreLayer::RotateHeadData(HeadRotateParam* desc, int, int) {
    if (desc == nullptr) return 0;
    m_pRotateState = desc;
    return RotateHeads(*desc);
}

int CQuorvelCoreLayer::CopyHeadData(HeadCopyParam* desc) {
    if (desc == nullptr) return 0;
    m_copyState = CopyState{m_param.shiftenable, desc->paired == 1 ? 1 : 0, desc};
    return CopyHeads(*desc);
}

}  // namespace quorvel
