// The head data of one pass as a printer profile and a job lay it out: the
// rotation and copy members the head kind selects, the sizes of the rotated
// lines, the output area and the stream, and the two descriptors that ask
// the library for it. Every size comes from the shared geometry header.
#pragma once

#include <cstdint>

#include "host/profile.h"
#include "quorvel/head_copy_param.h"
#include "quorvel/head_geometry.h"
#include "quorvel/head_rotate_param.h"
#include "quorvel/job_header.h"

namespace host {

struct HeadLayout {
    quorvel::RotationMember rotation;
    quorvel::CopyMember copy;
    uint32_t channels = 0;     // output channels of a pass read
    int band = 0;              // source rows of a channel: the printing lines of a pass
    int32_t width = 0;         // source pixels of a row: the job's width
    uint32_t jobBits = 0;      // bits per pixel of the job
    uint32_t headBits = 0;     // bits per pixel the heads fire
    bool expand = false;       // a 1-bit job widened for a 2-bit head
    int64_t rowBytes = 0;      // packed row at the job's depth
    int64_t headRowBytes = 0;  // packed row at the head's depth
    int32_t imagelines = 0;    // output lines of the image
    int64_t lineBits = 0;      // bits of a rotated line that hold data
    int32_t outlinebytes = 0;  // bytes of a rotated line (-1: the copy cannot send such lines)
    int32_t planebytes = 0;    // columns of a line the copy sends
    int64_t areaLines = 0;     // lines of one channel's output area
    int64_t streamBytes = 0;   // bytes of one pass in the head stream
    int64_t AreaBytes() const { return int64_t(channels) * areaLines * outlinebytes; }
};

// The layout of a pass of `band` lines; sizes are -1 where a rule of the
// shared geometry has no answer (CheckHeadLayout names the rule).
HeadLayout MakeHeadLayout(const PrinterProfile& profile, const JobHeader& header, int band);

// The descriptors of every pass of the layout, without their buffer
// pointers (the pass buffers set those).
HeadRotateParam RotateDescriptor(const PrinterProfile& profile, const HeadLayout& layout);
HeadCopyParam CopyDescriptor(const PrinterProfile& profile, const HeadLayout& layout);

// "rotation member ..., copy member ..., N rows of W pixels, ..." for messages.
std::string DescribeHeadLayout(const HeadLayout& layout);

}  // namespace host
