// Parameter sets for the model tests.
#pragma once

#include <cstdio>
#include <memory>

#include "waveparam/model/print_wave_param.h"

namespace paramtest {

// A set of `heads` head types with two dot modes each, named after them.
inline std::unique_ptr<quorvel::CPrintWaveParamSet> SetOf(int heads) {
    auto set = std::make_unique<quorvel::CPrintWaveParamSet>();
    set->m_nHeadTypeNums = heads;
    for (int i = 0; i < heads; ++i) {
        quorvel::PRINT_WAVE_PARAM& head = set->m_arrHeadType[i];
        head.nHeadTypeID = 0x1000 + i;
        head.nPrintDotModeNum = 2;
        std::snprintf(head.szHeadName, sizeof head.szHeadName, "head %d", i);
    }
    return set;
}

}  // namespace paramtest
