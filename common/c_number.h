// Decimal text to int the way the C run time's atoi reads it.
#pragma once

#include <string_view>

namespace quorvel {

// Leading white space, an optional sign, then decimal digits up to the first
// other character; no digits give 0. Numbers beyond 32 bits saturate at
// INT_MAX or INT_MIN, as the Windows run time does, instead of being undefined.
int AtoiSaturated(std::string_view text);

}  // namespace quorvel
