/*
 * Derives one pass's head geometry from a printer profile and a job header, and turns it into the
 * rotation and copy descriptors the library takes. MakeHeadLayout fills HeadLayout in dependency
 * order. The head kind picks the members, the bit depths give the row sizes, and the image lines
 * give the rotation area. The rotated line bits then give the copy line and stream sizes.
 * RotateDescriptor and CopyDescriptor copy profile keys and these sizes into zeroed descriptors,
 * and DescribeHeadLayout names the members for messages.
 */
#include "host/head_layout.h"

#include <algorithm>

#include "host/job_file.h"

namespace host {
namespace {

const char* RotationName(quorvel::RotationMember m) {
    switch (m) {
    case quorvel::RotationMember::kPlaneSplitLowFirst: return "plane split (low bit first)";
    case quorvel::RotationMember::kPlaneSplitHighFirst: return "plane split (high bit first)";
    case quorvel::RotationMember::kOneBitMirrored: return "1-bit mirrored";
    case quorvel::RotationMember::kTwoBitByteColumns: return "2-bit byte columns";
    case quorvel::RotationMember::kOneBitByteColumns: return "1-bit byte columns";
    }
    // A value outside the listed enumerators, which a switch on an enum can still receive, reads
    // as "?".
    return "?";
}

const char* CopyName(quorvel::CopyMember m) {
    switch (m) {
    case quorvel::CopyMember::kColumnPairs: return "column pairs";
    case quorvel::CopyMember::kColumnPairs3000: return "column pairs (0x3000 order)";
    case quorvel::CopyMember::kBitInterleavedPairs: return "bit-interleaved pairs";
    case quorvel::CopyMember::kColumnGroups: return "column groups";
    case quorvel::CopyMember::kLineBlocks: return "line blocks";
    case quorvel::CopyMember::kLineBlocks3000: return "line blocks (0x3000 order)";
    case quorvel::CopyMember::kBitInterleavedBlocks: return "bit-interleaved blocks";
    case quorvel::CopyMember::kBlocks512: return "512-byte blocks";
    }
    return "?";
}

}  // namespace

HeadLayout MakeHeadLayout(const PrinterProfile& p, const JobHeader& h, int band) {
    const CoreDataParam& r = p.record;
    HeadLayout l;
    // Each member depends on the head kind plus one profile key: unit288 for the rotation,
    // linemode for the copy.
    l.rotation = quorvel::RotationMemberOf(r.headkind, p.rotate.unit288);
    l.copy = quorvel::CopyMemberOf(r.headkind, p.copy.linemode);
    l.channels = uint32_t(quorvel::PassChannelCount(r, h.colorplanes));
    l.band = band;
    l.width = int32_t(h.width);
    l.jobBits = JobBitsPerPixel(h);
    l.headBits = uint32_t(quorvel::HeadKindTraitsOf(r.headkind).headBits);
    // Only a 1-bit job on a 2-bit head is widened; headRowBytes packs the row at the larger of the
    // two depths.
    l.expand = l.jobBits == 1 && l.headBits == 2;
    l.rowBytes = PackedLineBytes(h.width, l.jobBits);
    l.headRowBytes = PackedLineBytes(h.width, std::max(l.jobBits, l.headBits));
    // The 144-line members add extraoffset to the start of the output: the
    // image is that many lines longer, so the area keeps room for it.
    const int64_t extra = p.rotate.unit288 == 1 ? 0 : p.rotate.extraoffset;
    l.imagelines = int32_t(int64_t(h.width) + extra);
    l.areaLines = quorvel::RotationAreaLines(0, l.imagelines, quorvel::RotationUnit(p.rotate.unit288));
    l.lineBits = quorvel::RotatedLineBits(l.rotation, band, p.rotate.bitoffset);
    // Each size feeds the next: the rotated line bits set the copy's line and plane bytes, and
    // these, with the channels and area lines, set one pass's stream bytes.
    const quorvel::CopyLines lines = quorvel::CopyLinesFor(l.copy, l.lineBits);
    l.outlinebytes = int32_t(lines.outlinebytes);
    l.planebytes = int32_t(lines.planebytes);
    l.streamBytes = quorvel::CopyStreamBytes(l.copy, l.channels, l.areaLines, l.planebytes, p.copy.paired != 0);
    return l;
}

HeadRotateParam RotateDescriptor(const PrinterProfile& p, const HeadLayout& l) {
    // Zero-initialised, so fields not set here, such as the buffer pointers, stay zero until the
    // pass buffers fill them.
    HeadRotateParam d{};
    d.limitbase = 1;
    d.headkind = p.record.headkind;
    d.unit288 = p.rotate.unit288;
    d.direction = p.rotate.direction;
    // The source of one channel is the band: job width pixels by pass lines.
    d.srcwidth = l.width;
    d.srcrows = l.band;
    d.imagelines = l.imagelines;
    d.outlinebytes = l.outlinebytes;
    d.groupsize = 1;
    d.bitoffset = p.rotate.bitoffset;
    d.extraoffset = p.rotate.extraoffset;
    d.stepfactor = 1;
    d.reverse = uint8_t(p.rotate.reverse);
    // Both the channel count and the channel factor take the pass's channel count, while the
    // grouping and step fields stay at 1.
    d.channelcount = int32_t(l.channels);
    d.channelfactor = int32_t(l.channels);
    d.groupcols = 1;
    d.grouprows = 1;
    return d;
}

HeadCopyParam CopyDescriptor(const PrinterProfile& p, const HeadLayout& l) {
    HeadCopyParam d{};
    d.keeporder = uint32_t(p.copy.keeporder);
    d.paired = uint8_t(p.copy.paired);
    d.headkind = p.record.headkind;
    d.linemode = p.copy.linemode;
    d.planebytes = l.planebytes;
    // The copy covers whole output areas: it ends at areaLines, each plane spans areaLines, and
    // outputbytes is one pass of the stream.
    d.endline = int32_t(l.areaLines);
    d.planelines = int32_t(l.areaLines);
    d.groupcount = 1;
    d.channels = int32_t(l.channels);
    d.chanfactor = int32_t(l.channels);
    d.dumpbits = 2;
    d.arrangement = uint8_t(p.copy.arrangement);
    d.groupfactor = 1;
    d.headfactor = 1;
    d.feedcheck = uint32_t(p.copy.feedcheck);
    d.outputbytes = uint32_t(l.streamBytes);
    return d;
}

// Sizes of -1 are printed as they are, e.g. "-1-byte lines".
std::string DescribeHeadLayout(const HeadLayout& l) {
    return std::string("rotation ") + RotationName(l.rotation) + ", copy " + CopyName(l.copy) + ", " +
           std::to_string(l.channels) + " channels of " + std::to_string(l.band) + " rows, " +
           std::to_string(l.outlinebytes) + "-byte lines, " + std::to_string(l.areaLines) + "-line areas, " +
           std::to_string(l.streamBytes) + " stream bytes a pass";
}

}  // namespace host
