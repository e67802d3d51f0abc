/*
 * Checks that AtoiSaturated parses like atoi within int range and clamps to INT_MAX or INT_MIN
 * beyond it.
 */
#include "common/c_number.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(AtoiSaturated, ReadsLeadingDecimalDigitsLikeAtoi) {
    // "0X1F" reads only the 0 before the X, and "- 5" gives 0 because the sign must touch a digit.
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"12", 12},
        {"  \t-12abc", -12},
        {"+7", 7},
        {"0X1F", 0},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"\n\v\f\r 42", 42},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"007", 7},
        {"1 2", 1},
    };
    // The quotes make an empty or blank input visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(quorvel::AtoiSaturated(c.text), c.expected) << '"' << c.text << '"';
}

TEST(AtoiSaturated, NumbersBeyond32BitsSaturate) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"2147483648", INT_MAX},
        {"4294967295", INT_MAX},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999x", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(quorvel::AtoiSaturated(c.text), c.expected) << c.text;
}

}  // namespace
