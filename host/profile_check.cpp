/*
 * Validates a profile against one job before any pass is written. PreparePrint runs the fixed
 * order: read the job header, load the profile and fit it to the job, find the template folder and
 * any density file, build the pass plan, choose the pass masks, then CheckProfileForJob. The
 * checker builds a Subject view over profile, plan, header and job and runs each entry of a rule
 * table, each returning text that names the setting to change; the first broken rule throws
 * HostError(kExitProfile). The mask split is tested last, and only when masks are used.
 */
#include "host/profile_check.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "host/catalogue.h"
#include "host/cli.h"
#include "host/job_file.h"

namespace host {
namespace {

// The value is cast to unsigned, so the digits are its 32-bit pattern; 4096 gives "0x1000".
std::string Hex(int v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(v));
    return text;
}

// How much of a rotated line a copy member with a size limit sends.
std::string SentText(quorvel::CopyMember m) {
    switch (m) {
    case quorvel::CopyMember::kLineBlocks:
    case quorvel::CopyMember::kLineBlocks3000:
        return "the line blocks send the first " + std::to_string(quorvel::kLineBlockSentBytes) + " bytes of a line";
    case quorvel::CopyMember::kBlocks512:
        return "the 512-byte blocks send lines of " + std::to_string(quorvel::kBlock512LineBytes) + " bytes";
    default:
        return "the bit-interleaving copy sends the first " + std::to_string(quorvel::kInterleavedSentBits) +
               " bits of a line";
    }
}

// What a rule sees: the profile, the plan and the job.
struct Subject {
    const PrinterProfile& profile;
    const PassPlan& plan;
    const JobHeader& header;
    const std::string& job;
    const HeadLayout& head() const { return plan.head; }
    int headkind() const { return profile.record.headkind; }
    // For example: "a.job (1000 x 200 pixels, 4 planes, 2 bit)".
    std::string JobSize() const {
        return job + " (" + std::to_string(header.width) + " x " + std::to_string(header.height) + " pixels, " +
               std::to_string(header.colorplanes) + " planes, " + std::to_string(JobBitsPerPixel(header)) + " bit)";
    }
};

// A rule the profile and job must keep: `broken` says why when they do not.
struct Rule {
    // Returns nothing while the rule is kept, and the reason when it is broken.
    std::function<std::optional<std::string>(const Subject&)> broken;
};

using Why = std::optional<std::string>;

// Rules run in table order and the first broken one throws, so the order decides which message
// appears when several are broken.
const Rule kRules[] = {
    {[](const Subject& s) -> Why {
        // Broken only when the head fires 1-bit dots and the job is not 1-bit.
        if (s.head().headBits != 1 || s.head().jobBits == 1) return std::nullopt;
        return "[record] headkind = " + Hex(s.headkind()) + " fires 1-bit dots, but " + s.JobSize() +
               " has 2 bits per pixel; print it with a head kind of 2-bit dots (0x1000, 0x3000, 0x4000)";
    }},
    {[](const Subject& s) -> Why {
        // Broken when the layout expands a 1-bit job for 2-bit heads and droplevel is 0.
        if (!s.head().expand || s.profile.plan.dropLevel != 0) return std::nullopt;
        return "[plan] droplevel = 0 turns every dot of the 1-bit job " + s.JobSize() +
               " into no drop on the 2-bit heads of [record] headkind = " + Hex(s.headkind()) + "; use 1 to 3";
    }},
    {[](const Subject& s) -> Why {
        // extraoffset moves only the 144-line rotations, so a nonzero value is refused when
        // unit288 selects the other unit.
        if (s.profile.rotate.unit288 != 1 || s.profile.rotate.extraoffset == 0) return std::nullopt;
        return "[rotate] extraoffset = " + std::to_string(s.profile.rotate.extraoffset) +
               " moves the 144-line rotations only; with [rotate] unit288 = 1 set it to 0";
    }},
    {[](const Subject& s) -> Why {
        const HeadLayout& h = s.head();
        const RotateSettings& r = s.profile.rotate;
        // For a 144-line rotation, computes the span of output lines the job's columns land on.
        // Both ends must lie in 0..areaLines-1.
        if (r.unit288 == 1 || quorvel::IsByteColumns(h.rotation)) return std::nullopt;
        const quorvel::LineSpan lines = quorvel::RotatedColumnLines144(r.direction != 0, r.reverse != 0, 0,
                                                                       r.extraoffset, h.imagelines, h.width, 0);
        if (lines.first >= 0 && lines.last < h.areaLines) return std::nullopt;
        return "[rotate] extraoffset = " + std::to_string(r.extraoffset) +
               " with direction = " + std::to_string(r.direction) + " and reverse = " + std::to_string(r.reverse) +
               " puts the columns of a job " + std::to_string(h.width) + " pixels wide on output lines " +
               std::to_string(lines.first) + " to " + std::to_string(lines.last) + " of an area of " +
               std::to_string(h.areaLines) + " lines; a forward pass (direction = 1) places any extraoffset" +
               (r.reverse == 0 ? ", a backward one only while twice the offset and the width fit the area" : "");
    }},
    {[](const Subject& s) -> Why {
        const int64_t channels = s.head().channels;
        // Broken when RotationChannelLimit reports fewer channels rotated than the job gives.
        const int64_t rotated = quorvel::RotationChannelLimit(s.headkind(), channels, 1, channels);
        if (rotated >= channels) return std::nullopt;
        return "[record] headkind = " + Hex(s.headkind()) + " rotates only " + std::to_string(rotated) + " of " +
               std::to_string(channels) + " channels, and " + s.JobSize() + " gives " + std::to_string(channels);
    }},
    {[](const Subject& s) -> Why {
        // Broken when the layout's copy member can send fewer channels than the job has.
        const int64_t most = quorvel::CopyMaxChannels(s.head().copy);
        if (s.head().channels <= most) return std::nullopt;
        return "[copy] linemode = " + std::to_string(s.profile.copy.linemode) +
               " with [record] headkind = " + Hex(s.headkind()) + " sends at most " + std::to_string(most) +
               " channels; " + s.JobSize() + " gives " + std::to_string(s.head().channels);
    }},
    {[](const Subject& s) -> Why {
        // A non-positive outlinebytes means the rotated line does not fit what the copy member
        // sends.
        if (s.head().outlinebytes > 0) return std::nullopt;
        return "[copy] linemode = " + std::to_string(s.profile.copy.linemode) +
               " with [record] headkind = " + Hex(s.headkind()) + " cannot send rotated lines of " +
               std::to_string(s.head().lineBits) + " bits (a band of " + std::to_string(s.plan.band) +
               " rows at [rotate] bitoffset = " + std::to_string(s.profile.rotate.bitoffset) +
               "): " + SentText(s.head().copy) + "; lower [record] printnozzles or [rotate] bitoffset";
    }},
    {[](const Subject& s) -> Why {
        // Broken for the mirrored 1-bit rotation when bitoffset is nonzero.
        if (s.head().rotation != quorvel::RotationMember::kOneBitMirrored || s.profile.rotate.bitoffset == 0)
            return std::nullopt;
        return "[rotate] bitoffset = " + std::to_string(s.profile.rotate.bitoffset) +
               " with [record] headkind = " + Hex(s.headkind()) +
               " and unit288 = 0: the 1-bit mirrored rotation counts bits from the end of the line, "
               "so any offset moves the last rows into the previous line; set it to 0";
    }},
    {[](const Subject& s) -> Why {
        // The mirrored 1-bit rotation needs an even band, for example 180 rows rather than 181.
        if (s.head().rotation != quorvel::RotationMember::kOneBitMirrored || s.plan.band % 2 == 0) return std::nullopt;
        return "[record] printnozzles x rowspercolor = " + std::to_string(s.plan.band) +
               " rows with [record] headkind = " + Hex(s.headkind()) +
               ": the 1-bit mirrored rotation exchanges the two halves of the band, which an odd band "
               "does not have; use an even band";
    }},
    {[](const Subject& s) -> Why {
        const HeadLayout& h = s.head();
        // Pixels per byte: 8 for 1-bit heads and 4 for 2-bit heads. For a 2-bit head and a job
        // 1001 pixels wide, 1001 % 4 is 1, so the byte-column rotation with direction 0 and
        // reverse 0 is refused.
        const int64_t step = 8 / h.headBits;
        if (!quorvel::IsByteColumns(h.rotation) || s.profile.rotate.direction != 0 || s.profile.rotate.reverse != 0 ||
            h.width % step == 0)
            return std::nullopt;
        return "[rotate] direction = 0 with reverse = 0 and unit288 = 1: the byte-column rotation of [record] headkind "
               "= " +
               Hex(s.headkind()) + " puts the last columns of a job " + std::to_string(h.width) +
               " pixels wide before its output area; it is fine for widths that are a multiple of " +
               std::to_string(step) + ", or with reverse = 1 (job " + s.JobSize() + ")";
    }},
};

// The catalogue pair head kind 0x1000 loads, read as the library reads it.
PassMasks CataloguePair(const PrinterProfile& p, const std::string& home) {
    const auto pair = ThreadPairFor(p.record, p.plan.templateSet);
    if (!pair)
        throw HostError(kExitProfile, p.source + ": [record] passcount = " + std::to_string(p.record.passcount) +
                                          " has no pass mask in the catalogue; set [plan] mask = none");
    PassMasks m;
    m.width = quorvel::kThreadMaskWidth;
    m.lines = pair->a.lines;
    m.lineBytes = pair->a.LineBytes();
    m.bits = p.record.bitsperpixel;
    const size_t bytes = size_t(m.lines) * size_t(m.lineBytes);
    auto read = [&](const ThreadFile& f) {
        const std::string path = home + "/Template/THREAD/" + f.Name();
        const int64_t size = FileSize(path);
        // A negative FileSize is reported as missing; a smaller non-negative size is reported as
        // short.
        if (size < int64_t(bytes))
            throw HostError(kExitTemplates, "template folder " + home + (size < 0 ? ": missing" : ": short") +
                                                " Template/THREAD/" + f.Name() +
                                                " (write one with quorvel-host templates DIR)");
        std::vector<uint8_t> data = ReadWholeFile(path);
        data.resize(bytes);
        return data;
    };
    m.a = read(pair->a);
    m.b = read(pair->b);
    m.source = "the pass masks " + pair->a.Name() + " (" + std::to_string(m.lines) + " lines)";
    m.catalogue = true;
    return m;
}

}  // namespace

// Returns no masks when UsesMasks says the profile uses none. For any head kind other than
// kThreadMaskHeadKind, or a template taller or shorter than the band, MakeBandMasks builds masks
// from the pass count, band height and bits per pixel.
std::optional<PassMasks> PassMasksFor(const PrinterProfile& p, const PassPlan& plan, const std::string& home) {
    if (!UsesMasks(p)) return std::nullopt;
    // Head kind 0x1000 takes the catalogue's pair when it is as tall as the
    // band; a band of another height gets the host's masks like every other
    // head kind.
    if (p.record.headkind == quorvel::kThreadMaskHeadKind) {
        const quorvel::ThreadTemplateChoice c =
            quorvel::ChooseThreadTemplate(p.record.rowspercolor, p.record.passcount, p.record.templatevariant);
        if (c.group == 0 || c.lines == plan.band) return CataloguePair(p, home);
    }
    return MakeBandMasks(p.record.passcount, plan.band, p.record.bitsperpixel);
}

void CheckProfileForJob(const PrinterProfile& p, const PassPlan& plan, const JobHeader& header, const std::string& job,
                        const std::optional<PassMasks>& masks) {
    const Subject s{p, plan, header, job};
    for (const Rule& rule : kRules)
        if (const Why why = rule.broken(s)) throw HostError(kExitProfile, p.source + ": " + *why);
    if (!masks) return;
    // MaskSplitFault returns text when the masks split the band so that some dot is not printed
    // exactly once; a refusal names the variant and band so another variant can be tried.
    if (const auto fault = MaskSplitFault(*masks, plan.band, p.record.passcount))
        throw HostError(kExitProfile, p.source + ": [record] passcount = " + std::to_string(p.record.passcount) +
                                          ", templatevariant = " + std::to_string(p.record.templatevariant) +
                                          ", a band of " + std::to_string(plan.band) + " lines: " + masks->source +
                                          " do not print every dot exactly once (" + *fault +
                                          "); choose another templatevariant or set [plan] mask = none");
}

// Each step uses the results of the ones before it: the profile is fitted to the header, the plan
// needs the fitted profile, the masks need the plan, and the check needs all of them.
PrintSetup PreparePrint(const std::string& job, const std::string& profile, int passes, const std::string& home,
                        const std::string& command) {
    PrintSetup s;
    s.header = CheckJobFile(job);
    s.profile = LoadProfile(profile);
    FitProfileToJob(s.profile, s.header, job, passes);
    const char* env = std::getenv("QUORVEL_HOME");
    // --home wins over QUORVEL_HOME, and an unset or empty variable leaves no folder, which is
    // refused.
    s.home = !home.empty() ? home : env ? env : "";
    if (s.home.empty())
        throw HostError(kExitUsage, command + ": no template folder (give --home DIR or set QUORVEL_HOME)");
    // The density file is chosen by the job's bits per pixel and is required only when the record
    // enables density.
    const std::string density = "Template/" + DensityFileName(int(JobBitsPerPixel(s.header)));
    if (s.profile.record.densityenable && FileSize(s.home + "/" + density) < 0)
        throw HostError(kExitTemplates, "template folder " + s.home + ": missing " + density +
                                            " (write one with quorvel-host templates DIR)");
    s.plan = MakePassPlan(s.profile, s.header);
    s.masks = PassMasksFor(s.profile, s.plan, s.home);
    CheckProfileForJob(s.profile, s.plan, s.header, job, s.masks);
    return s;
}

}  // namespace host
