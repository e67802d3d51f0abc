#include "common/c_number.h"

#include <climits>
#include <cstdint>

namespace quorvel {

namespace {

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

NumberStart SkipSpaceAndSign(std::string_view text) {
    NumberStart start;
    while (start.pos < text.size() && IsCSpace(text[start.pos])) ++start.pos;
    if (start.pos < text.size() && (text[start.pos] == '+' || text[start.pos] == '-'))
        start.negative = text[start.pos++] == '-';
    return start;
}

// Reads decimal text as the C run time's atoi does, finding the start of the digits with
// SkipSpaceAndSign and clamping the result.
int AtoiSaturated(std::string_view text) {
    auto [pos, negative] = SkipSpaceAndSign(text);
    // One past INT_MAX is enough to know the result saturates either way.
    const int64_t limit = int64_t{INT_MAX} + 1;
    int64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // Once the magnitude passes the limit it stops growing, so it cannot overflow.
        if (magnitude < limit) magnitude = magnitude * 10 + (text[pos] - '0');
    }
    // The last multiply can overshoot the limit; clamping it keeps -limit equal to INT_MIN.
    if (magnitude > limit) magnitude = limit;
    const int64_t value = negative ? -magnitude : magnitude;
    // Only a positive overflow needs this, so "-2147483649" gives INT_MIN and "2147483648" gives
    // INT_MAX.
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

}  // namespace quorvel
