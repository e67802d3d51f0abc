/*
 * Checks ScanHex, which reads text the way scanf's %x does, and the two formatters built on it:
 * NormalizeHexField for the dot-mode edit boxes and FormatHeadTypeId.
 */
#include "waveparam/model/hex_field.h"

#include <gtest/gtest.h>

namespace {

using quorvel::ScanHex;

TEST(HexField, ScansLikePercentX) {
    // Leading blanks, a sign and a 0x prefix are taken, and scanning stops at the first non-hex
    // character. A minus wraps the value, and "123456789" keeps its low 32 bits. Text with no
    // digits yields nullopt, though a bare "0x" yields 0.
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"ff", 0xFF},
        {"0Xff", 0xFF},
        {"0x1F", 0x1F},
        {"  \t1a", 0x1A},
        {"-1", 0xFFFFFFFF},
        {"+10", 0x10},
        {"-0x2", 0xFFFFFFFE},
        {"12345", 0x12345},
        {"1FFzz", 0x1FF},
        {"0x", 0},
        {"0xg", 0},
        {"xyz", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0X", 0},
        {"- 1", std::nullopt},
        {"123456789", 0x23456789},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"x12", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ScanHex(c.text), c.value) << '"' << c.text << '"';
}

TEST(HexField, NormalisesByFieldWidthWithoutCutting) {
    // Values are shown with "0X" and lower-case digits padded to bits / 4. Longer values are kept
    // whole, and text that does not scan shows as zero.
    struct Case {
        const char* text;
        int bits;
        const char* shown;
    } cases[] = {
        {"ff", 8, "0Xff"},         {"xyz", 8, "0X00"},       {"xyz", 16, "0X0000"},
        {"xyz", 32, "0X00000000"}, {"-1", 32, "0Xffffffff"}, {"12345", 16, "0X12345"},
        {"1FF", 8, "0X1ff"},       {"0X00AB", 16, "0X00ab"}, {"7", 32, "0X00000007"},
    };
    for (const Case& c : cases) EXPECT_EQ(quorvel::NormalizeHexField(c.text, c.bits), c.shown) << c.text;
}

TEST(HexField, HeadTypeIdShownInCapitals) {
    // Head type IDs are written in capitals, padded to four digits; -1 shows as its full 32-bit
    // pattern.
    EXPECT_EQ(quorvel::FormatHeadTypeId(0x1000), "0X1000");
    EXPECT_EQ(quorvel::FormatHeadTypeId(0x30), "0X0030");
    EXPECT_EQ(quorvel::FormatHeadTypeId(0xabcde), "0XABCDE");
    EXPECT_EQ(quorvel::FormatHeadTypeId(-1), "0XFFFFFFFF");
}

}  // namespace
