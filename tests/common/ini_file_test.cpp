/*
 * Checks CIniFile against LineWalkIni, a plain line-by-line reading of the same rules: a table of
 * cases and random lists run the same gets and sets on both, then compare answers, the line list
 * and the saved text. Further tests fix the saved format, show that an edit changes only its own
 * line, and pin down what failed reads and writes leave behind.
 */
#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <climits>
#include <map>
#include <optional>
#include <random>

#include "common/ini_line_walk.h"
#include "common/text_files.h"
#include "support/temp_dir.h"

namespace {

using inireference::LineWalkIni;
using quorvel::CIniFile;
using testsupport::TempDir;
using Lines = std::vector<std::string>;
using texttest::ReadText;
using texttest::WriteText;

CIniFile::ByteOrderMark Mark(bool skip) {
    return skip ? CIniFile::ByteOrderMark::kSkip : CIniFile::ByteOrderMark::kRead;
}

// One call on the INI file. For gets, `value` is the default and `expect`, when
// given, the answer the rules prescribe; both classes must agree either way.
struct Op {
    // For kGetInt and kSetInt, value holds the number as text, read back with std::stoi.
    enum Kind { kGet, kGetInt, kSet, kSetInt } kind;
    std::string section, key, value;
    std::optional<std::string> expect = std::nullopt;
};

struct Case {
    const char* name;
    std::string file;
    bool skipMark;
    std::vector<Op> ops;
    std::optional<Lines> lines = std::nullopt;  // the list after the ops
};

// Runs one op on either class; a get yields its answer as text (GetInt through std::to_string) and
// a set yields the empty string, so the answers of both classes compare directly.
template <class Ini>
std::string Apply(Ini& ini, const Op& op) {
    switch (op.kind) {
    case Op::kGet: return ini.GetString(op.section, op.key, op.value);
    case Op::kGetInt: return std::to_string(ini.GetInt(op.section, op.key, std::stoi(op.value)));
    case Op::kSet: ini.SetString(op.section, op.key, op.value); break;
    case Op::kSetInt: ini.SetInt(op.section, op.key, std::stoi(op.value)); break;
    }
    return "";
}

Op Get(std::string s, std::string k, std::string d, std::optional<std::string> e = std::nullopt) {
    return {Op::kGet, std::move(s), std::move(k), std::move(d), std::move(e)};
}
Op GetInt(std::string s, std::string k, std::string d, std::optional<std::string> e = std::nullopt) {
    return {Op::kGetInt, std::move(s), std::move(k), std::move(d), std::move(e)};
}
// Sets carry no expected answer: their effect shows in later gets and in the final list.
Op Set(std::string s, std::string k, std::string v) { return {Op::kSet, std::move(s), std::move(k), std::move(v)}; }
// The number is stored as text and turned back by std::stoi in Apply, so -7 round-trips exactly.
Op SetInt(std::string s, std::string k, int v) { return {Op::kSetInt, std::move(s), std::move(k), std::to_string(v)}; }

const std::vector<Case>& LookupCases() {
    // Built once and returned by reference. The expectations fix rules such as: names compare byte
    // for byte and case-sensitively, only the first of same-named sections and keys counts, a
    // header without its closing bracket names the empty section, numbers read like atoi with
    // saturation, a replaced key is rewritten in place as "k = v" while a new key is added as
    // "k=v" after the section's last line, and a byte order mark stays part of the first line
    // unless skipped.
    static const std::vector<Case> cases = {
        {"case-sensitive section",
         "[A]\nk=1\n",
         false,
         {GetInt("A", "k", "5", "1"), GetInt("a", "k", "5", "5"), GetInt("A", "K", "5", "5")}},
        {"header with blanks and trailing text", "[ A ]  ; note\nk=1\n", false, {Get("A", "k", "d", "1")}},
        {"value keeps further equals signs", "[A]\n  k  =  a=b  \n", false, {Get("A", "k", "d", "a=b")}},
        {"comment line is no key",
         "[A]\n;k=1\n  ;k=2\nx=;k\n",
         false,
         {Get("A", "k", "d", "d"), Get("A", "x", "d", ";k")}},
        {"first of two same-named sections",
         "[A]\nx=1\n[B]\n[A]\nk=2\n",
         false,
         {Get("A", "k", "d", "d"), Set("A", "k", "v"), Get("A", "k", "d", "v")},
         Lines{"[A]", "x=1", "k=v", "[B]", "[A]", "k=2"}},
        {"empty value is no default",
         "[A]\nk=\nn =  \n",
         false,
         {Get("A", "k", "d", ""), GetInt("A", "k", "5", "0"), GetInt("A", "n", "5", "0")}},
        {"first duplicate key wins and is replaced",
         "[A]\nk=1\n k = 2\n",
         false,
         {Get("A", "k", "d", "1"), Set("A", "k", "3"), Get("A", "k", "d", "3")},
         Lines{"[A]", "k = 3", " k = 2"}},
        {"keys before the first header are never found",
         "k=1\n[]\nj=2\n",
         false,
         {Get("", "k", "d", "d"), Get("", "j", "d", "2"), Set("", "k", "v")},
         Lines{"k=1", "[]", "j=2", "k=v"}},
        {"header without bracket has the empty name",
         "[A\nk=1\n[A]\nk=2\n",
         false,
         {Get("", "k", "d", "1"), Get("A", "k", "d", "2")}},
        {"line without equals has empty key",
         "[A]\n  just text  \n",
         false,
         {Get("A", "", "d", "just text"), Get("A", "just text", "d", "d")}},
        {"arguments are not trimmed",
         "[A]\nk=1\n",
         false,
         {Get(" A", "k", "d", "d"), Get("A", "k ", "d", "d"), Set("A", " k", "2"), Get("A", "k", "d", "1")},
         Lines{"[A]", "k=1", " k=2"}},
        {"key search stops at the next header", "[A]\n[B]\nk=1\n", false, {Get("A", "k", "d", "d")}},
        {"numbers read through atoi",
         "[A]\na=0X1F\nb= -12abc\nc=99999999999\nd=-99999999999\n",
         false,
         {GetInt("A", "a", "5", "0"), GetInt("A", "b", "5", "-12"), GetInt("A", "c", "5", std::to_string(INT_MAX)),
          GetInt("A", "d", "5", std::to_string(INT_MIN))}},
        {"CR LF and lone CR",
         "[A]\r\nk=a\rb\r\n\r\nj=1\r",
         false,
         {Get("A", "k", "d", "a\rb"), Get("A", "j", "d", "1")},
         Lines{"[A]", "k=a\rb", "", "j=1\r"}},
        {"set into empty list",
         "",
         false,
         {Set("S", "k", "v"), Set("S", "k2", "v2"), Set("S", "k", "w"), SetInt("S", "n", -7)},
         Lines{"[S]", "k = w", "k2=v2", "n=-7"}},
        {"header as last line", "[S]", false, {Set("S", "k", "v")}, Lines{"[S]", "k=v"}},
        {"insert after blank and comment lines",
         "[A]\nx=1\n\n;c\n[B]\n",
         false,
         {Set("A", "y", "2"), Set("B", "z", "3")},
         Lines{"[A]", "x=1", "", ";c", "y=2", "[B]", "z=3"}},
        {"new section appended at the end",
         "[A]\nx=1\n;tail\n",
         false,
         {Set("N", "k", "v"), Set("N", "j", "w")},
         Lines{"[A]", "x=1", ";tail", "[N]", "k = v", "j=w"}},
        {"odd names make the lines they spell",
         "[A]\nx=1\n[B]\n",
         false,
         {Set("A", "[X]", "v"), Get("X", "", "d"), Set("X", "k", "1"), Set("A", ";c", "2"), Get("A", ";c", "d"),
          Set(" S ", "k", "3"), Get("S", "k", "d", "3"), Set("T]x", "k", "4"), Get("T", "k", "d", "4"),
          Set("A", "a=b", "c"), Get("A", "a", "d", "b=c"), Set("B", "[Q", "5"), Get("", "", "d")}},
        {"line feed inside a value", "[A]\n", false, {Set("A", "k", "x\ny"), Get("A", "k", "d", "x\ny")}},
        {"mark kept when not skipped",
         "\xEF\xBB\xBF[A]\nk=1\n",
         false,
         {Get("A", "k", "d", "d")},
         Lines{"\xEF\xBB\xBF[A]", "k=1"}},
        {"UTF-8 mark skipped", "\xEF\xBB\xBF[A]\nk=1\n", true, {Get("A", "k", "d", "1")}, Lines{"[A]", "k=1"}},
        {"UTF-16 marks skipped", "\xFF\xFE[A]\nk=1\n", true, {Get("A", "k", "d", "1")}, Lines{"[A]", "k=1"}},
        {"big-endian mark skipped", "\xFE\xFF[A]\nk=1\n", true, {Get("A", "k", "d", "1")}, Lines{"[A]", "k=1"}},
        {"incomplete mark read as text", "\xEF\xBB[A]\n", true, {Get("A", "k", "d", "d")}, Lines{"\xEF\xBB[A]"}},
        {"file shorter than a mark", "\xEF", true, {}, Lines{"\xEF"}},
        {"8-bit names compared byte for byte",
         "[\xC5\xE7\xCD\xB7]\n\xC3\xFB=\xB2\xE2\n",
         false,
         {Get("\xC5\xE7\xCD\xB7", "\xC3\xFB", "d", "\xB2\xE2")}},
    };
    return cases;
}

// Every case runs on the indexed class and on the plain line walk: each answer
// and the final list must be the same, and match the rules where given.
TEST(CIniFile, AgreesWithLineWalkOnCaseTable) {
    TempDir dir;
    for (const Case& c : LookupCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "case.ini";
        // One folder serves every case; each case's text is rewritten to the same file before it
        // is read.
        WriteText(path, c.file);
        CIniFile ini(Mark(c.skipMark));
        ini.SetFileName(path);
        ASSERT_TRUE(ini.ReadIniFile());
        LineWalkIni walk;
        // The line walk loads the same text directly, with the same choice about the mark.
        walk.Load(c.file, c.skipMark);
        for (const Op& op : c.ops) {
            const std::string got = Apply(ini, op);
            // Both classes must agree even on gets with no prescribed answer.
            EXPECT_EQ(got, Apply(walk, op)) << op.section << "/" << op.key;
            if (op.expect) {
                EXPECT_EQ(got, *op.expect) << op.section << "/" << op.key;
            }
        }
        // Agreement of the lists after the ops covers where sets put new sections and keys, not
        // just what gets return.
        EXPECT_EQ(ini.GetLines(), walk.lines);
        if (c.lines) {
            EXPECT_EQ(ini.GetLines(), *c.lines);
        }
        // Saving must give what the line walk's Save makes from its own lines.
        ASSERT_TRUE(ini.WriteIniFile());
        EXPECT_EQ(ReadText(path), walk.Save());
    }
}

// Random lists of every line shape and random calls, including names that
// spell headers and comments, against the line walk.
TEST(CIniFile, AgreesWithLineWalkOnRandomLists) {
    // The shapes include headers with trailing text or no closing bracket, the empty and a
    // lowercase name, comments, blank lines, keys with blanks, tabs or extra equals signs, a line
    // with no equals, one starting with "=", and key text that spells a header.
    const std::vector<std::string> shapes = {
        "[A]", "[ A ] x", "[B]", "[B", "[]",    "[a]",       ";c", "",      "  ",
        "k=1", " k = 2 ", "k",   "=v", "j=a=b", "\tj\t=\t3", "x",  "[A]=1", " ;k=9",
    };
    // Names with blanks, brackets, ";" or "=" test that arguments are used as given and, once set,
    // can spell header or comment lines.
    const std::vector<std::string> sections = {"A", "B", "", " A", "a", "C", "[A]"};
    const std::vector<std::string> keys = {"k", "j", "", " k", "x", "[C]", ";c", "[B", "k=z"};
    // A fixed seed makes every round, and any failing round number, reproducible.
    std::mt19937 random(1234);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    TempDir dir;
    const std::string path = dir / "random.ini";
    for (int round = 0; round < 300; ++round) {
        std::string file;
        // Up to 11 lines, each ended at random by CR LF or LF.
        for (size_t n = random() % 12; n > 0; --n) file += pick(shapes) + (random() % 2 ? "\r\n" : "\n");
        WriteText(path, file);
        CIniFile ini(CIniFile::ByteOrderMark::kRead);
        ini.SetFileName(path);
        ASSERT_TRUE(ini.ReadIniFile());
        LineWalkIni walk;
        walk.Load(file, false);
        for (int call = 0; call < 20; ++call) {
            // Each set value is the call number, so it differs from every other value set in the
            // round.
            const Op op = random() % 2 ? Get(pick(sections), pick(keys), "d")
                                       : Set(pick(sections), pick(keys), std::to_string(call));
            // ASSERT stops at the first disagreement, which the round and call numbers locate.
            ASSERT_EQ(Apply(ini, op), Apply(walk, op)) << "round " << round << " call " << call;
        }
        ASSERT_EQ(ini.GetLines(), walk.lines) << "round " << round;
        // A walk over a section sees the keys a lookup finds, first the value
        // the lookup gives.
        for (const std::string& section : sections) {
            // try_emplace keeps only the first value ForEachKey reports for each name, which must
            // be the value GetString returns.
            std::map<std::string, std::string> first;
            ini.ForEachKey(section, [&](std::string_view name, std::string_view value) {
                first.try_emplace(std::string(name), value);
            });
            for (const auto& [name, value] : first)
                ASSERT_EQ(ini.GetString(section, name, "none"), value) << "round " << round << " [" << section << "]";
            // "none" is the default, so a key the walk did not report must also be one GetString
            // does not find, and the other way round.
            for (const std::string& key : keys)
                ASSERT_EQ(first.count(key) != 0, ini.GetString(section, key, "none") != "none")
                    << "round " << round << " [" << section << "] " << key;
        }
    }
}

// The mark is skipped on reading and not written back; every line ends with CR LF, including the
// last, which had no line feed; and the line feed inside a value splits it into two written lines.
TEST(CIniFile, WritesEveryLineWithCrLfAndNoMark) {
    TempDir dir;
    const std::string path = dir / "a.ini";
    WriteText(path, "\xEF\xBB\xBF;head\n[S]\nk=1");
    CIniFile ini(CIniFile::ByteOrderMark::kSkip);
    ini.SetFileName(path);
    ASSERT_TRUE(ini.ReadIniFile());
    ini.SetString("S", "k", "2");
    ini.SetString("S", "j", "a\nb");
    ASSERT_TRUE(ini.WriteIniFile());
    EXPECT_EQ(ReadText(path), ";head\r\n[S]\r\nk = 2\r\nj=a\r\nb\r\n");
}

TEST(CIniFile, RoundTripChangesOnlyEditedLines) {
    TempDir dir;
    const std::string path = dir / "a.ini";
    // Leading and trailing blanks, blank lines, a commented-out key and the tab before j test what
    // must survive untouched.
    const std::string before =
        "; settings\r\n\r\n[Other]\r\nname =  x  \r\n[S]\r\n  k=1  \r\n;k=old\r\n\tj = 2\r\n\r\n[T]\r\n";
    WriteText(path, before);
    CIniFile ini(CIniFile::ByteOrderMark::kRead);
    ini.SetFileName(path);
    ASSERT_TRUE(ini.ReadIniFile());
    ini.SetString("S", "j", "3");
    ASSERT_TRUE(ini.WriteIniFile());
    // Only the edited line differs: "\tj = 2" becomes "j = 3" and loses its tab, while every other
    // byte stays.
    EXPECT_EQ(ReadText(path),
              "; settings\r\n\r\n[Other]\r\nname =  x  \r\n[S]\r\n  k=1  \r\n;k=old\r\nj = 3\r\n\r\n[T]\r\n");
}

TEST(CIniFile, UnreadableFileGivesDefaultsAndKeepsLines) {
    TempDir dir;
    const std::string path = dir / "a.ini";
    WriteText(path, "[A]\nk=1\n");
    CIniFile ini(CIniFile::ByteOrderMark::kRead);
    EXPECT_EQ(ini.GetString("A", "k", "d"), "d");  // nothing read yet
    ini.SetFileName(path);
    ASSERT_TRUE(ini.ReadIniFile());
    // A failed read keeps the lines from the last good read but makes lookups return defaults, as
    // the checks below show.
    ini.SetFileName(dir / "missing.ini");
    EXPECT_FALSE(ini.ReadIniFile());
    EXPECT_EQ(ini.GetString("A", "k", "d"), "d");
    EXPECT_EQ(ini.GetInt("A", "k", -3), -3);
    EXPECT_EQ(ini.GetLines(), (Lines{"[A]", "k=1"}));

    // Setting still works on the lines, and writing creates the file from them.
    ini.SetString("A", "j", "2");
    // Writing to the new name creates the file from the kept lines, and afterwards lookups find
    // values again.
    ASSERT_TRUE(ini.WriteIniFile());
    EXPECT_EQ(ReadText(dir / "missing.ini"), "[A]\r\nk=1\r\nj=2\r\n");
    EXPECT_EQ(ini.GetString("A", "j", "d"), "2");

    ini.SetFileName(dir.Path());  // a folder cannot be read as a file
    EXPECT_FALSE(ini.ReadIniFile());
    EXPECT_EQ(ini.GetLines().size(), 3u);
}

TEST(CIniFile, FailedWriteLeavesFileWholeAndGivesDefaults) {
    TempDir dir;
    const std::string path = dir / "a.ini";
    WriteText(path, "[A]\nk=1\n");
    // The read-only mode is what the save below is expected to fail on.
    chmod(path.c_str(), 0444);
    CIniFile ini(CIniFile::ByteOrderMark::kRead);
    ini.SetFileName(path);
    ASSERT_TRUE(ini.ReadIniFile());
    ini.SetString("A", "k", "2");
    EXPECT_FALSE(ini.WriteIniFile());
    EXPECT_EQ(ReadText(path), "[A]\nk=1\n");
    // After the failed save even k, just set to 2, yields the default, as after a failed read.
    EXPECT_EQ(ini.GetString("A", "k", "d"), "d");
}

}  // namespace
