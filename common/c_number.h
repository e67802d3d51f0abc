// Decimal text to int the way the C run time's atoi reads it.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

// Where a number's digits start once leading white space and one optional
// sign are passed over, as the C run time's number readers do.
struct NumberStart {
    size_t pos = 0;
    bool negative = false;
};
NumberStart SkipSpaceAndSign(std::string_view text);

// Leading white space, an optional sign, then decimal digits up to the first
// other character; no digits give 0. Numbers beyond 32 bits saturate at
// INT_MAX or INT_MIN, as the Windows run time does, instead of being undefined.
int AtoiSaturated(std::string_view text);

}  // namespace quorvel
