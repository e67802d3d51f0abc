// Slots of the head-family rotation and copy. Not built yet: each reports
// failure (0).
#include "frame/core_layer.h"

namespace quorvel {

int CQuorvelCoreLayer::RotateHeadData(HeadRotateParam* desc, int, int) {
    m_pRotateState = desc;
    return 0;
}

int CQuorvelCoreLayer::CopyHeadData(HeadCopyParam*) { return 0; }

}  // namespace quorvel
