// Text in the fixed-size, NUL-terminated fields of the file records.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quorvel {

// Copies at most N-1 bytes of `text` and terminates; longer text is cut.
template <size_t N>
void CopyFixedText(char (&field)[N], std::string_view text) {
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, N - length);
}

// The text up to the first NUL, never beyond the field.
template <size_t N>
std::string_view FixedText(const char (&field)[N]) {
    const void* end = std::memchr(field, 0, N);
    return {field, end ? static_cast<size_t>(static_cast<const char*>(end) - field) : N};
}

}  // namespace quorvel
