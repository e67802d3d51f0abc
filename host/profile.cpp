/*
 * Reads, writes and checks the printer profile. A table of CoreDataParam fields, each with its INI
 * key, byte offset, storage type and element count, drives both parsing (Store) and printing (Load
 * in ProfileText), so one table keeps the loader and the writer in step. A second table binds the
 * host's integer settings to PrinterProfile members the same way. LoadProfile starts from
 * SampleProfile and overwrites only the keys the file gives, refusing any bad line with a
 * HostError that names the file, line and key. RunProfile either prints the profile or runs the
 * full print setup and a head-data probe for --check.
 */
#include "host/profile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "common/ini_file.h"
#include "host/cli.h"
#include "host/core_object.h"
#include "host/head_probe.h"
#include "host/job_file.h"
#include "host/library.h"
#include "host/pass_plan.h"
#include "host/profile_check.h"
#include "quorvel/head_geometry.h"

namespace host {
namespace {

// The storage type of a record field decides its byte width (TypeSize), its accepted range
// (TypeRange), and whether its value is parsed as a floating-point number or as an integer.
enum class FieldType { kU8, kU16, kI16, kU32, kI32, kF32, kF64 };

// One field of the record: its INI key, offset, type and element count
// (keys of arrays carry the element index: density0 .. density7).
struct Field {
    const char* name;
    size_t offset;
    FieldType type;
    int count;
};

// offsetof gives the member's byte offset inside CoreDataParam. F makes a scalar entry with count
// 1, and A makes an array whose n elements lie one after another at offset + index * TypeSize.
#define F(name, type) \
    Field { #name, offsetof(CoreDataParam, name), FieldType::type, 1 }
#define A(name, type, n) \
    Field { #name, offsetof(CoreDataParam, name), FieldType::type, n }
// The table order is the order in which ProfileText writes the [record] keys. Each entry's type
// must match the member's real type, because Store and Load copy exactly TypeSize bytes at the
// offset; splitstart, for example, yields keys splitstart0 through splitstart32.
const Field kFields[] = {
    F(passmultiple, kU8),      F(phasecount, kU8),     F(phasemode, kU8),        F(heightdouble, kU32),
    F(linerounding, kU32),     F(halfheight, kU32),    F(headkind, kU16),        F(waveextra, kU8),
    F(bitsperpixel, kU16),     F(dpiclass, kU16),      F(rowspercolor, kU16),    F(nozzlesperrow, kU16),
    F(colorcount, kU16),       F(passcount, kI32),     F(templatevariant, kU16), F(fogpercent0, kI16),
    F(fogpercent1, kI16),      F(fogpercent2, kI16),   F(topskip, kU16),         F(bottomskip, kU16),
    F(printnozzles, kU16),     F(stripepattern, kU8),  F(shiftmode, kU16),       F(shiftenable, kU32),
    F(extrachannels, kU32),    F(shiftlast, kI16),     A(splitstart, kU16, 33),  F(marginenable, kU32),
    F(bottommargin, kU16),     F(topmargin, kU16),     F(fullline, kU32),        F(extrachannelcount, kU16),
    F(extrachannelskip, kU16), F(interleaved, kU32),   F(flipvertical, kU32),    F(linefactor, kU8),
    F(channelmode, kU32),      F(mirror, kU8),         F(channeltotal, kI32),    F(interleavemode, kU8),
    F(startoffset2, kI32),     F(startoffset3, kI32),  F(startoffset4, kI32),    F(startselect, kU8),
    F(resolution, kF32),       F(densityenable, kU32), A(density, kF64, 8),      F(extradensity, kF64),
    F(regionenable, kU32),     F(regionleft, kI32),    F(regiontop, kI32),       F(regionright, kI32),
    F(regionbottom, kI32),     F(horcount, kI32),      F(horgap, kF64),          F(vercount, kI32),
    F(vergap, kF64),           F(jobmode, kI32),       F(sectionlines, kU32),
};
#undef F
#undef A

size_t TypeSize(FieldType t) {
    switch (t) {
    case FieldType::kU8: return 1;
    case FieldType::kU16:
    case FieldType::kI16: return 2;
    case FieldType::kU32:
    case FieldType::kI32:
    case FieldType::kF32: return 4;
    case FieldType::kF64: return 8;
    }
    return 0;
}

// ApplyRecordKey checks each value against these limits before Store narrows it, so an integer
// conversion never receives a value its type cannot hold. The float limits sit just inside the
// largest finite values.
std::pair<double, double> TypeRange(FieldType t) {
    switch (t) {
    case FieldType::kU8: return {0, 255};
    case FieldType::kU16: return {0, 65535};
    case FieldType::kI16: return {-32768, 32767};
    case FieldType::kU32: return {0, 4294967295.0};
    case FieldType::kI32: return {-2147483648.0, 2147483647.0};
    case FieldType::kF32: return {-3.4e38, 3.4e38};
    case FieldType::kF64: return {-1.7e308, 1.7e308};
    }
    return {0, 0};
}

// Values the host's own pass plan relies on, beyond the field's width. A
// value outside them would make the library refuse the passes or divide by
// zero, so the profile is refused instead.
struct Rule {
    // The field name, not the indexed key, so the density rule covers density0 through density7
    // alike.
    const char* name;
    std::function<bool(double)> ok;
    // Text placed in the out-of-range message after "out of range".
    std::string expected;
};
// Each rule is applied after the type-range check, and only to the field whose name it carries.
const Rule kRules[] = {
    {"passcount", [](double v) { return v == std::floor(v) && quorvel::IsPassCount(int64_t(v)); }, PassCountsText()},
    {"bitsperpixel", [](double v) { return v == 1 || v == 2; }, "1 or 2"},
    {"phasecount", [](double v) { return v >= 1; }, "at least 1"},
    {"linefactor", [](double v) { return v >= 1; }, "at least 1"},
    {"rowspercolor", [](double v) { return v >= 1; }, "at least 1"},
    {"vercount", [](double v) { return v >= 1; }, "at least 1"},
    {"horcount", [](double v) { return v >= 1; }, "at least 1"},
    {"density", [](double v) { return v >= 0 && v <= 100; }, "0 to 100 percent"},
    {"extradensity", [](double v) { return v >= 0 && v <= 100; }, "0 to 100 percent"},
};

// The element's address is the record's base plus the field offset plus index times the element
// size. memcpy writes there without relying on the member's alignment; kF32 rounds to the nearest
// float.
void Store(CoreDataParam& record, const Field& f, int index, double v) {
    uint8_t* at = reinterpret_cast<uint8_t*>(&record) + f.offset + size_t(index) * TypeSize(f.type);
    auto put = [&](auto x) { std::memcpy(at, &x, sizeof x); };
    switch (f.type) {
    case FieldType::kU8: put(uint8_t(v)); break;
    case FieldType::kU16: put(uint16_t(v)); break;
    case FieldType::kI16: put(int16_t(v)); break;
    case FieldType::kU32: put(uint32_t(v)); break;
    case FieldType::kI32: put(int32_t(v)); break;
    case FieldType::kF32: put(float(v)); break;
    case FieldType::kF64: put(v); break;
    }
}

// Reverses Store, widening the stored element to double. Every listed type, including 32-bit
// integers and float, converts exactly.
double Load(const CoreDataParam& record, const Field& f, int index) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&record) + f.offset + size_t(index) * TypeSize(f.type);
    auto get = [&](auto x) {
        std::memcpy(&x, at, sizeof x);
        return double(x);
    };
    switch (f.type) {
    case FieldType::kU8: return get(uint8_t{});
    case FieldType::kU16: return get(uint16_t{});
    case FieldType::kI16: return get(int16_t{});
    case FieldType::kU32: return get(uint32_t{});
    case FieldType::kI32: return get(int32_t{});
    case FieldType::kF32: return get(float{});
    case FieldType::kF64: return get(double{});
    }
    return 0;
}

// Scalar fields use their bare name; array elements append the index, so density with index 3
// gives "density3".
std::string KeyOf(const Field& f, int index) { return f.count == 1 ? f.name : f.name + std::to_string(index); }

// The host's own settings: section, key, where the value goes, its range.
struct IntSetting {
    const char* section;
    const char* name;
    std::function<int&(PrinterProfile&)> bind;
    int min;
    int max;
};

// Built once on first call. Entries of one section must stay together and [plan] must come first,
// because ProfileText writes a section header only when the section changes and has already opened
// [plan].
const std::vector<IntSetting>& Settings() {
    static const std::vector<IntSetting> settings = {
        {"plan", "templateset", [](PrinterProfile& p) -> int& { return p.plan.templateSet; }, 0, 4},
        {"plan", "droplevel", [](PrinterProfile& p) -> int& { return p.plan.dropLevel; }, 0, 3},
        {"rotate", "unit288", [](PrinterProfile& p) -> int& { return p.rotate.unit288; }, 0, 1},
        {"rotate", "direction", [](PrinterProfile& p) -> int& { return p.rotate.direction; }, 0, 1},
        {"rotate", "reverse", [](PrinterProfile& p) -> int& { return p.rotate.reverse; }, 0, 1},
        {"rotate", "bitoffset", [](PrinterProfile& p) -> int& { return p.rotate.bitoffset; }, 0, 4096},
        {"rotate", "extraoffset", [](PrinterProfile& p) -> int& { return p.rotate.extraoffset; }, 0, 65535},
        {"copy", "linemode", [](PrinterProfile& p) -> int& { return p.copy.linemode; }, 0, 1},
        {"copy", "paired", [](PrinterProfile& p) -> int& { return p.copy.paired; }, 0, 1},
        {"copy", "arrangement", [](PrinterProfile& p) -> int& { return p.copy.arrangement; }, 0, 255},
        {"copy", "keeporder", [](PrinterProfile& p) -> int& { return p.copy.keeporder; }, 0, 1},
        {"copy", "feedcheck", [](PrinterProfile& p) -> int& { return p.copy.feedcheck; }, 0, 255},
    };
    return settings;
}

// White space as the INI class trims it.
std::string Trim(const std::string& s) {
    // A string made only of these characters becomes empty.
    const char* const kSpace = " \t\r\n\v\f";
    const size_t b = s.find_first_not_of(kSpace);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(kSpace) + 1 - b);
}

std::string Lower(std::string s) {
    // The cast to unsigned char keeps std::tolower away from negative char values, for which its
    // behaviour is undefined.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Where a key stands in the file, so every error reads "path:line: key: why" and exits with
// kExitProfile.
struct Located {
    std::string path;
    int line;
    std::string key;
    [[noreturn]] void Fail(const std::string& why) const {
        throw HostError(kExitProfile, path + ":" + std::to_string(line) + ": " + key + ": " + why);
    }
};

// "lo..hi" with whole numbers in full and the float types' limits in
// exponent form (they are far outside any integer type).
std::string RangeText(double lo, double hi) {
    char text[64];
    // Ten significant digits print every 32-bit bound in full (4294967295 has ten digits), while
    // the float limits come out in exponent form.
    std::snprintf(text, sizeof text, "%.10g..%.10g", lo, hi);
    return text;
}

// Scans every key of every field and applies the first match. Steps run in order: parse (float
// types with ParseDouble, the rest with ParseInt), reject non-finite values, check the type range,
// check any kRules entry, then store the value and record the key in given. A key that matches
// nothing is refused.
void ApplyRecordKey(PrinterProfile& p, const Located& at, const std::string& value) {
    for (const Field& f : kFields) {
        for (int i = 0; i < f.count; ++i) {
            if (at.key != KeyOf(f, i)) continue;
            const bool isFloat = f.type == FieldType::kF32 || f.type == FieldType::kF64;
            std::optional<double> v;
            if (isFloat) v = ParseDouble(value);
            else if (const auto i64 = ParseInt(value)) v = double(*i64);
            if (!v || !std::isfinite(*v)) at.Fail("value \"" + value + "\" is not a number");
            const auto [lo, hi] = TypeRange(f.type);
            if (*v < lo || *v > hi) at.Fail("value " + value + " out of range " + RangeText(lo, hi));
            for (const Rule& r : kRules)
                if (std::string(r.name) == f.name && !r.ok(*v))
                    at.Fail("value " + value + " out of range (" + r.expected + ")");
            Store(p.record, f, i, *v);
            // The indexed key, such as "density3", is recorded. ProfileText consults this set to
            // decide whether bitsperpixel was set by the file.
            p.given.insert(at.key);
            return;
        }
    }
    at.Fail("unknown key in [record]");
}

void ApplyHostKey(PrinterProfile& p, const std::string& section, const Located& at, const std::string& value) {
    // mask is the only host key whose value is a word. Matching it is case-insensitive, so "Rows"
    // and "ROWS" are accepted too.
    if (section == "plan" && at.key == "mask") {
        const std::string v = Lower(value);
        if (v == "rows") p.plan.mask = MaskOp::kRows;
        else if (v == "none") p.plan.mask = MaskOp::kNone;
        else at.Fail("value \"" + value + "\" out of range (rows or none)");
        return;
    }
    for (const IntSetting& s : Settings()) {
        if (section != s.section || at.key != s.name) continue;
        const auto v = ParseInt(value);
        if (!v) at.Fail("value \"" + value + "\" is not a number");
        // After this check the value lies within min..max, all of which fit an int, so the
        // narrowing below keeps it unchanged.
        if (*v < s.min || *v > s.max)
            at.Fail("value " + value + " out of range " + std::to_string(s.min) + ".." + std::to_string(s.max));
        s.bind(p) = int(*v);
        return;
    }
    at.Fail("unknown key in [" + section + "]");
}

}  // namespace

// Joins the catalogue's pass counts with ", " and puts " or " before the last one. For {1, 2, 4}
// this gives "1, 2 or 4"; a single entry gives just that number.
std::string PassCountsText() {
    std::string text;
    const size_t n = std::size(quorvel::kPassCounts);
    for (size_t i = 0; i < n; ++i)
        text += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::to_string(quorvel::kPassCounts[i]);
    return text;
}

// The defaults every loaded profile starts from. Record fields not set here keep the zero they get
// from the value-initialised record.
PrinterProfile SampleProfile() {
    PrinterProfile p;
    p.source = "sample printer";
    CoreDataParam& r = p.record;
    r.passmultiple = 1;
    r.phasecount = 1;
    r.phasemode = 255;  // row phases off
    r.headkind = 0x1000;
    r.bitsperpixel = 1;  // taken from the job unless the profile sets it
    r.printnozzles = 0;  // 0: the band is as tall as the pass mask
    r.dpiclass = 16;
    r.rowspercolor = 2;
    r.nozzlesperrow = 90;
    r.colorcount = 4;
    r.passcount = 4;
    r.fogpercent0 = 50;
    r.fogpercent1 = 80;
    r.fogpercent2 = 100;
    r.stripepattern = 1;
    r.shiftmode = 1;  // no line shift
    r.linefactor = 1;
    r.resolution = 360.0f;
    for (double& d : r.density) d = 100.0;
    r.extradensity = 100.0;
    r.horcount = 1;
    r.vercount = 1;
    return p;
}

// An empty path or one FileSize reports as absent gives the sample printer, with source left as
// "sample printer". A file that exists but cannot be read is an error.
PrinterProfile LoadProfile(const std::string& path) {
    PrinterProfile p = SampleProfile();
    if (path.empty() || FileSize(path) < 0) return p;
    p.source = path;
    quorvel::CIniFile ini(quorvel::CIniFile::ByteOrderMark::kSkip);
    ini.SetFileName(path);
    if (!ini.ReadIniFile()) throw HostError(kExitProfile, path + ": cannot read the printer profile");
    // Every line is checked where it stands, so that each error names its
    // line; a key given twice in a section is refused rather than one of
    // its values silently dropped.
    std::string section;
    std::map<std::string, int> firstLine;  // "section/key" -> line
    int number = 0;
    for (const std::string& raw : ini.GetLines()) {
        // The count advances for blank and comment lines too, so the numbers in messages follow
        // the lines GetLines returns.
        ++number;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // The name is trimmed and lowered, so "[ Record ]" opens record. Without a ']', the
            // whole line is shown as the key in the error.
            section = Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            const Located at{path, number, close == std::string::npos ? line : "[" + section + "]"};
            if (close == std::string::npos) at.Fail("section header without ']'");
            if (section != "record" && section != "plan" && section != "rotate" && section != "copy")
                at.Fail("unknown section (record, plan, rotate or copy)");
            continue;
        }
        const size_t eq = line.find('=');
        // When there is no '=', substr(0, npos) takes the whole line, so the error shows it as the
        // key.
        const Located at{path, number, Lower(Trim(line.substr(0, eq)))};
        if (eq == std::string::npos) at.Fail("line without '='");
        if (section.empty()) at.Fail("key outside a section");
        // The key is lowered before the lookup, so "PassCount" and "passcount" in one section
        // clash. try_emplace keeps the first line's number for the message.
        const auto [first, fresh] = firstLine.try_emplace(section + "/" + at.key, number);
        if (!fresh) at.Fail("given twice in [" + section + "] (first on line " + std::to_string(first->second) + ")");
        // The value is everything after the first '=', so any later '=' stays part of the value.
        const std::string value = Trim(line.substr(eq + 1));
        if (section == "record") ApplyRecordKey(p, at, value);
        else ApplyHostKey(p, section, at, value);
    }
    return p;
}

// Writes keys under the same names the loader reads. max_digits10 precision keeps doubles exact
// when the text is read back. bitsperpixel is written as a comment unless the file set it, so a
// re-read keeps taking the job's depth.
std::string ProfileText(const PrinterProfile& p) {
    std::ostringstream out;
    out.precision(std::numeric_limits<double>::max_digits10);
    out << "; printer profile (" << p.source << ")\n[record]\n";
    for (const Field& f : kFields)
        for (int i = 0; i < f.count; ++i) {
            const std::string key = KeyOf(f, i);
            // Left to the job unless set: the print takes the job's depth.
            if (key == "bitsperpixel" && !p.given.count(key)) {
                out << "; bitsperpixel = (the job's bits per pixel)\n";
                continue;
            }
            out << key << " = " << Load(p.record, f, i) << "\n";
        }
    out << "\n[plan]\nmask = " << (p.plan.mask == MaskOp::kRows ? "rows" : "none") << "\n";
    std::string current = "plan";
    // bind takes a non-const profile, so a copy is read instead of the const argument.
    PrinterProfile copy = p;
    for (const IntSetting& s : Settings()) {
        if (current != s.section) out << "\n[" << (current = s.section) << "]\n";
        out << s.name << " = " << s.bind(copy) << "\n";
    }
    return out.str();
}

// The first positional argument is the profile path, and none means the sample printer. With
// --check JOB, PreparePrint loads, fits, plans and checks the profile; the library is then loaded,
// and a core object given the fitted record probes the head data.
int RunProfile(const Args& args) {
    const std::string file = args.Positional().empty() ? "" : args.Positional()[0];
    if (!args.Has("check")) {
        std::fputs(ProfileText(LoadProfile(file)).c_str(), stdout);
        return kExitOk;
    }
    const std::string job = args.String("check", "");
    const int passes = PassCountOption(args, "profile");
    const PrintSetup s = PreparePrint(job, file, passes, args.String("home", ""), "profile");
    const std::string libraryPath = args.String("library", "");
    // --library overrides DefaultLibraryPath.
    const CoreLibrary library(libraryPath.empty() ? DefaultLibraryPath() : libraryPath);
    if (!library.Loaded()) throw HostError(kExitFailed, library.Error());
    PrinterProfile fitted = s.profile;
    {
        // The object lives only inside this block, while fitted, whose record pointer it was
        // handed, outlives it.
        const std::unique_ptr<CoreObject> object = NewCoreObject(library);
        object->Core()->SetCoreDataParam(&fitted.record);
        ProbeHeadData(object->Core(), fitted, s.plan, job);
    }
    std::printf("%s prints %s: %d passes of a %d-line band, feed %d lines\n  head data: %s\n  pass masks: %s\n",
                s.profile.source.c_str(), job.c_str(), s.plan.passes, s.plan.band, s.plan.feed,
                DescribeHeadLayout(s.plan.head).c_str(), s.masks ? s.masks->source.c_str() : "none");
    return kExitOk;
}

}  // namespace host
