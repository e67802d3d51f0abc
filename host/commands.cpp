/*
 * Holds the option tables and help texts of every subcommand and ties them, with a
 * positional-argument range and a run function, into one static command table. FindCommand looks a
 * command up by name. RunCommand parses the arguments with that row's option table, answers --help
 * from the row's usage, help text and table, checks the positional count and only then calls run,
 * whose return value becomes the exit code. No table lists help, since Args accepts it for every
 * command and FormatHelp adds its line.
 */
#include "host/commands.h"

#include <cstdio>

#include "host/demo.h"
#include "host/info.h"
#include "host/mkjob.h"
#include "host/print.h"
#include "host/profile.h"
#include "host/templates.h"
#include "host/verify.h"

namespace host {
namespace {

// An empty table rejects every --name except --help, and FormatHelp then leaves out the options
// heading.
const std::vector<OptionSpec> kTemplatesOptions = {};

// FormatHelp prints each help text after the usage line and a blank line and appends the final
// newline itself, so none of these texts ends with one.
const char* const kTemplatesHelp =
    "Writes a complete template folder below DIR: Template/THREAD (the 192 pass\n"
    "masks, each A/B pair splitting the dots between the passes exactly once),\n"
    "Template/WAVE, Template/IMG/fog.bmp, Template/Density_1.tpl and\n"
    "Density_2.tpl, and the SysData fog cache of the sample printer.\n"
    "Point the library at it with --home DIR (or QUORVEL_HOME=DIR).";

// Only --image may repeat here; a second --width or --bits throws "given twice". OptionSpec
// carries no default, so the defaults these help strings name are not taken from this table and
// are text only.
const std::vector<OptionSpec> kMkjobOptions = {
    {"chart", nullptr, "use the built-in test chart (the default without --image)"},
    {"image", "FILE", "PGM, PNG or TIFF picture; once for all planes, or once per plane", true},
    {"planes", "N", "colour planes, 1..8 (default: the pictures' planes, or 4)"},
    {"width", "W", "pixels per line (default: the picture's width, chart 1440)"},
    {"height", "H", "lines (default: the picture's height, chart 720)"},
    {"bits", "B", "bits per pixel, 1 or 2 (default 1)"},
    {"header", "SIZE", "48 or 256 (a \"KVRX\" header area; default 48)"},
    {"jobmode", "M", "0 one job file (default); 1 or 2 section files OUT~sectionNNN.emp"},
    {"sectionlines", "N", "lines per section file (with --jobmode 1 or 2)"},
    {"threads", "N", "threads that dither (default: one per core)"},
};

const char* const kMkjobHelp =
    "Makes a job file from pictures or from the built-in test chart. PGM and PNG\n"
    "pictures are grey levels (black = full ink) and give one plane each. TIFF\n"
    "files give one plane per page (8 or 16-bit grey, 1-bit bilevel) or four per\n"
    "page (1, 8 or 16-bit CMYK: C, M, Y, K); their resolution tags are shown.\n"
    "Transparent parts of a PNG are paper. Each plane is dithered by the\n"
    "template generator (1-bit dots come through as they are). The planes of\n"
    "the pictures fill the job's planes in order; a single picture of one plane\n"
    "fills every plane. Pictures are read, scaled, dithered and written a band\n"
    "of lines at a time.";

// --json is a flag: "--json=1" is refused with "takes no value".
const std::vector<OptionSpec> kInfoOptions = {
    {"json", nullptr, "write the description as one JSON object"},
};

// Exit code 3 is kExitInput in ExitCode.
const char* const kInfoHelp =
    "Shows a job file's header and the values the library derives from it\n"
    "(header size, bits per pixel, line stride, complete size), the pages of\n"
    "a TIFF picture (size, kind, compression, resolution), or the geometry\n"
    "of a template file (pass mask, wave mask, density template).\n"
    "Exit code 3 when the job's header and size disagree or mkjob would\n"
    "refuse the TIFF picture.";

// Value names such as SECONDS appear in the help line and in the "needs a value" error;
// --preview-pass is the only repeatable option here, so several passes can be asked for.
const std::vector<OptionSpec> kPrintOptions = {
    {"profile", "FILE", "printer profile (INI); missing: the built-in sample printer"},
    {"home", "DIR", "template folder the library reads (default: $QUORVEL_HOME)"},
    {"out", "DIR", "folder for the head stream, log and previews (default print-out)"},
    {"passes", "N", "pass count instead of the profile's passcount"},
    {"delivery", "MODE", "file (default), growing (written while printing) or sections"},
    {"sectionlines", "N", "lines per section file with --delivery sections (default 64)"},
    {"preview-pass", "K", "also write pass K after masking as a picture", true},
    {"no-previews", nullptr, "write no pictures"},
    {"no-coverage", nullptr, "skip the coverage report"},
    {"no-stream", nullptr, "do not write the head stream file (timing runs)"},
    {"lock-wait", "SECONDS", "how long to wait for another print server's lock (default 30)"},
    {"library", "FILE", "the core module (default: libQuorvelSell.so of this build)"},
    {"threads", "N", "threads of the pass loop (default: one per core)"},
    {"json", nullptr, "write the summary as one JSON object"},
    {"quiet", nullptr, "no progress bar"},
};

// The "\n\n" pairs leave blank lines between the paragraphs of the printed help.
const char* const kPrintHelp =
    "Prints JOB through the core module: holds the print server lock, owns the\n"
    "log queue, opens the job and, for every pass, reads the pass, applies the\n"
    "profile's pass masks and arranges the data for the head family (rotation,\n"
    "copy) into OUT/head.stream. Before the first pass it checks that the\n"
    "profile prints the job dot for dot (as profile --check does). Ends with a\n"
    "summary, the coverage report read back from the head stream by the\n"
    "virtual printer (how many dots are fired never, once, more than once, at\n"
    "another drop size, or outside the job) and the previews.\n"
    "\n"
    "Pass plan: a band of printnozzles x rowspercolor lines (printnozzles 0: as\n"
    "tall as the pass mask) moves by band / passcount lines per pass; the pass mask\n"
    "of the pass count is applied to the whole band, so that each line's dots\n"
    "are shared between the passes that cover it, for every head kind.\n"
    "\n"
    "Threads: passes are read and masked one at a time, in order; expansion,\n"
    "rotation and copy run on every thread at once; the stream is written in\n"
    "pass order, the same for any --threads. Stage times are CPU time summed\n"
    "over the threads; the pipeline line gives the wall time.";

// --check takes JOB as its value, so JOB is never counted among the positionals; the optional FILE
// is.
const std::vector<OptionSpec> kProfileOptions = {
    {"check", "JOB", "check that the profile prints JOB dot for dot, as print does before its first pass"},
    {"home", "DIR", "template folder for --check (default: $QUORVEL_HOME)"},
    {"passes", "N", "pass count for --check instead of the profile's passcount"},
    {"library", "FILE", "the core module --check tries the head data with (default: libQuorvelSell.so of this build)"},
};

// Exit code 4 is kExitProfile.
const char* const kProfileHelp =
    "Prints the printer profile that print would use: FILE read over the\n"
    "sample printer, or the sample printer itself. Its output is a profile\n"
    "to start from: [record] holds every field of the parameter record,\n"
    "[plan], [rotate] and [copy] the host's pass plan and descriptors.\n"
    "\n"
    "With --check JOB it runs print's check of the profile against the job\n"
    "instead: the head data every pass would have, and the pass masks. A\n"
    "combination the library would refuse or misplace, or whose pass masks\n"
    "would not print every dot exactly once, ends with exit code 4 and the\n"
    "keys, the job's size and the rule.";

// No field of OptionSpec marks an option as required, so neither Args nor RunCommand enforces the
// "(required)" of --job.
const std::vector<OptionSpec> kVerifyOptions = {
    {"job", "JOB", "the job the stream was printed from (required)"},
    {"profile", "FILE", "the printer profile it was printed with (missing: the sample printer)"},
    {"passes", "N", "the pass count it was printed with, if not the profile's"},
    {"home", "DIR", "template folder with the pass masks (default: $QUORVEL_HOME)"},
    {"out", "DIR", "also draw job.png, composite.png, coverage.png and heads.png into DIR"},
    {"threads", "N", "threads that decode (default: one per core)"},
};

// Exit code 1 is kExitFailed.
const char* const kVerifyHelp =
    "Reads STREAM as the print heads receive it: the virtual printer undoes the\n"
    "copy and the rotation of the profile's head family pass by pass, places\n"
    "each nozzle line's dots where the pass plan puts that pass, and compares\n"
    "with the job: every dot must be fired exactly once with pass masks, or by\n"
    "every pass that covers it without. The report names the first wrong dots\n"
    "with their pass, channel, nozzle line and column. Exit code 1 when a dot\n"
    "is wrong or the stream is not as long as the plan.";

// --image is repeatable here too, as in mkjob.
const std::vector<OptionSpec> kDemoOptions = {
    {"out", "DIR", "folder for everything the demo makes (default demo-out)"},
    {"image", "FILE", "print this PGM, PNG or TIFF picture instead of the test chart (as mkjob --image)", true},
    {"passes", "N", "pass count of the sample printer (default 4)"},
    {"library", "FILE", "the core module (default: libQuorvelSell.so of this build)"},
    {"quiet", nullptr, "no progress bar"},
};

// The chart size here, 1440 x 720, is the same text as the --width and --height defaults in
// mkjob's help.
const char* const kDemoHelp =
    "Writes a template folder (DIR/home), makes the test chart job\n"
    "(DIR/chart.prn, 1440 x 720 pixels, 4 planes, 1 bit) or a job of the\n"
    "pictures (DIR/image.prn, their size and planes, 1 bit) and prints it\n"
    "with the sample printer into DIR, ending with the summary, the coverage\n"
    "report and the paths of the previews.";

}  // namespace

// The table is built on first call and kept; each options pointer refers to one of the
// namespace-scope tables above.
const std::vector<Command>& Commands() {
    // Each row lists name, summary, usage, help, positionals {least, most, what}, options and run;
    // what is shown only when fewer than least arguments arrive, so rows with least 0 can leave it
    // empty.
    static const std::vector<Command> commands = {
        {"templates",
         "write a complete template folder",
         "templates DIR",
         kTemplatesHelp,
         {1, 1, "the folder DIR"},
         &kTemplatesOptions,
         RunTemplates},
        {"mkjob",
         "make a job file from pictures or the test chart",
         "mkjob [options] OUT",
         kMkjobHelp,
         {1, 1, "the output job file OUT"},
         &kMkjobOptions,
         RunMkjob},
        {"info",
         "show a job header or a template file's geometry",
         "info [--json] FILE",
         kInfoHelp,
         {1, 1, "the file FILE"},
         &kInfoOptions,
         RunInfo},
        {"print",
         "print a job through the core module into a head stream",
         "print [options] JOB",
         kPrintHelp,
         {1, 1, "the job file JOB"},
         &kPrintOptions,
         RunPrint},
        {"profile",
         "show or check the printer profile print would use",
         "profile [--check JOB] [FILE]",
         kProfileHelp,
         {0, 1, ""},
         &kProfileOptions,
         RunProfile},
        {"verify",
         "read a head stream back and check every dot against the job",
         "verify STREAM --job JOB [options]",
         kVerifyHelp,
         {1, 1, "the head stream STREAM"},
         &kVerifyOptions,
         RunVerify},
        {"demo",
         "templates + test chart + print with the sample printer",
         "demo [--out DIR] [--image FILE]",
         kDemoHelp,
         {0, 0, ""},
         &kDemoOptions,
         RunDemo},
    };
    return commands;
}

const Command* FindCommand(const std::string& name) {
    // A linear, case-sensitive comparison of whole names: "Print" or a prefix such as "pri" finds
    // nothing.
    for (const Command& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

int RunCommand(const Command& command, int argc, char** argv) {
    // Args parses every argument before --help is looked at, so "mkjob --help --bogus" still fails
    // with the unknown-option error.
    const Args args(command.name, *command.options, argc, argv);
    // Help is answered before the positional check, so "mkjob --help" works without OUT.
    if (args.Help()) {
        std::fputs(FormatHelp(command.usage, command.help, *command.options).c_str(), stdout);
        return kExitOk;
    }
    // Too few arguments are reported by positionals.what, too many by the first extra one, each
    // with kExitUsage.
    args.ExpectPositional(command.positionals.least, command.positionals.most, command.positionals.what);
    // The return value of run is passed on unchanged as the exit code.
    return command.run(args);
}

}  // namespace host
