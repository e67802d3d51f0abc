/*
 * Fits a printer profile's record to a job and derives the pass plan. FitProfileToJob fills the
 * values the profile left open, and MakePassPlan turns the fitted record into band, feed, skips,
 * plane rows and pass count. FitProfileToJob must run first, since the plan reads the band and
 * pass count it may set.
 */
#include "host/pass_plan.h"

#include <algorithm>

#include "host/cli.h"
#include "quorvel/head_geometry.h"

namespace host {

void FitProfileToJob(PrinterProfile& p, const JobHeader& h, const std::string& jobName, int passes) {
    CoreDataParam& r = p.record;
    const uint32_t bits = JobBitsPerPixel(h);
    if (passes != 0) r.passcount = passes;
    // The job's depth is taken only when the profile did not give one. A depth the profile gave
    // must equal the job's.
    if (!p.given.count("bitsperpixel")) r.bitsperpixel = uint16_t(bits);
    if (r.bitsperpixel != bits)
        throw HostError(kExitProfile, p.source + ": bitsperpixel " + std::to_string(r.bitsperpixel) + " but " +
                                          jobName + " has " + std::to_string(bits) + " bits per pixel");
    if (r.printnozzles == 0) {
        // Every head kind takes the band of the catalogue's pass masks.
        const quorvel::ThreadTemplateChoice choice =
            quorvel::ChooseThreadTemplate(r.rowspercolor, r.passcount, r.templatevariant);
        // Without a template (group 0) the band is 180 lines. The nozzles are lines per colour
        // row: 180 lines at 2 rows per colour give 90, and the max keeps a zero rowspercolor from
        // dividing.
        const int lines = choice.group != 0 ? choice.lines : 180;
        r.printnozzles = uint16_t(lines / std::max<int>(1, r.rowspercolor));
    }
}

int PassCountOption(const Args& args, const std::string& command) {
    // 0 when --passes is absent; otherwise it must lie in 1 to 16.
    const int64_t passes = args.Int("passes", 0, 1, 16);
    if (passes != 0 && !quorvel::IsPassCount(passes))
        throw HostError(kExitUsage, command + ": --passes " + std::to_string(passes) + ": " + PassCountsText());
    return int(passes);
}

PassPlan MakePassPlan(const PrinterProfile& p, const JobHeader& h) {
    const CoreDataParam& r = p.record;
    PassPlan g;
    g.band = r.printnozzles * r.rowspercolor;
    if (g.band <= 0 || g.band % r.passcount != 0)
        throw HostError(kExitProfile, p.source + ": printnozzles x rowspercolor = " + std::to_string(g.band) +
                                          " lines do not split into " + std::to_string(r.passcount) + " passes");
    g.feed = g.band / r.passcount;
    g.top = r.topskip * r.rowspercolor;
    g.planeRows = g.top + g.band + r.bottomskip * r.rowspercolor;
    // The feed rounds up to cover the job, and passcount - 1 more passes let the last lines get
    // all their passes. Height 1000, feed 45, 4 passes: 23 + 3 = 26.
    g.passes = int((h.height + uint32_t(g.feed) - 1) / uint32_t(g.feed)) + r.passcount - 1;
    g.head = MakeHeadLayout(p, h, g.band);
    return g;
}

}  // namespace host
