/*
 * Checks the two guards used before loading or saving a parameter file. MayBeParamFile looks for a
 * section header or key line anywhere in the file and rejects any NUL byte. HoldsParamSet needs
 * nHeadTypeNums inside [GENERAL_PARAMS]. Each guard accepts a file that has nothing in it yet.
 */
#include "waveparam/model/param_file_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

TEST(ParamFileKind, OnlyFilesWithASectionOrKeyLineAndNoNulMayBeParameterFiles) {
    // The key line placed after 200000 bytes shows that the whole file is searched. The UTF-16
    // case fails on its NUL bytes.
    struct Case {
        const char* what;
        std::string bytes;
        bool mayBe;
    } cases[] = {
        {"empty", "", true},
        {"a section header", "[GENERAL_PARAMS]", true},
        {"an indented header after comments", "; note\r\n\r\n  \t[S]\r\n", true},
        {"a key line without a section", "nHeadTypeNums = 2\n", true},
        {"a byte-order mark before the header", "\xEF\xBB\xBF[S]\r\n", true},
        {"a byte-order mark only", "\xEF\xBB\xBF", true},
        {"a key line far down a long file", std::string(200000, 'x') + "\nk=v", true},
        {"plain words", "just some words\nand more words\n", false},
        {"comments only", "; a=b\n;[S]\n", false},
        {"a NUL byte", std::string("[S]\nk=v\n\0", 9), false},
        {"UTF-16 text", std::string("\xFF\xFE[\0S\0]\0", 8), false},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        // Every case overwrites the same file, so no case sees another's contents.
        testsupport::WriteFile(dir / "f", std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(quorvel::MayBeParamFile(dir / "f"), c.mayBe) << c.what;
    }
    // A missing file is treated as a new one, and a directory, which cannot be read as a file, is
    // let through as well.
    EXPECT_TRUE(quorvel::MayBeParamFile(dir / "missing")) << "a new file";
    EXPECT_TRUE(quorvel::MayBeParamFile(dir.Path())) << "unreadable: loads as an empty set";
}

// Saving into a file without a parameter set would add sections to whatever
// the file is; only a file that has the count, or nothing yet, may be loaded.
TEST(ParamFileKind, OnlyFilesWithTheHeadTypeCountOrNothingHoldAParameterSet) {
    struct Case {
        // Blank lines or a byte-order mark alone count as empty. A count in another section, or
        // before any section, does not count.
        const char* what;
        std::string bytes;
        bool holds;
    } cases[] = {
        {"empty", "", true},
        {"blank lines", "\r\n  \r\n\t\r\n", true},
        {"a byte-order mark only", "\xEF\xBB\xBF", true},
        {"the count", "[GENERAL_PARAMS]\r\nnHeadTypeNums = 0\r\n", true},
        {"the count after a mark and a comment", "\xEF\xBB\xBF; tool\r\n[GENERAL_PARAMS]\r\nnHeadTypeNums=2\r\n", true},
        {"the waveform editor's INI", "[PARAMS_MAIN]\r\nuiWaveCount = 1\r\nszSavePath=/w/a.bin\r\n", false},
        {"the section without the count", "[GENERAL_PARAMS]\r\nother = 1\r\n", false},
        {"the count in another section", "[OTHER]\r\nnHeadTypeNums = 1\r\n", false},
        {"a key line without a section", "nHeadTypeNums = 1\r\n", false},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        testsupport::WriteFile(dir / "f", std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(quorvel::HoldsParamSet(dir / "f"), c.holds) << c.what;
    }
    EXPECT_TRUE(quorvel::HoldsParamSet(dir / "missing")) << "a new file";
}

}  // namespace
