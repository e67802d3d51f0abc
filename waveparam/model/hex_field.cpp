/*
 * Reads and writes the hexadecimal text of the parameter panels: ScanHex parses it, FormatHexField
 * pads a value to the field's width, and NormalizeHexField chains the two.
 */
#include "waveparam/model/hex_field.h"

#include <cstdio>

#include "common/c_number.h"

namespace quorvel {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<uint32_t> ScanHex(std::string_view text) {
    auto [pos, negative] = SkipSpaceAndSign(text);
    // "0x" counts as a prefix only before a digit; "0x" alone reads as 0.
    const std::string_view rest = text.substr(pos);
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') && HexDigit(rest[2]) >= 0) pos += 2;
    if (pos >= text.size() || HexDigit(text[pos]) < 0) return std::nullopt;
    uint32_t value = 0;
    // Each digit shifts in four bits, so extra digits push the high ones out: "123456789" yields
    // 0x23456789.
    for (; pos < text.size() && HexDigit(text[pos]) >= 0; ++pos)
        value = (value << 4) | static_cast<uint32_t>(HexDigit(text[pos]));
    // Negation wraps in 32 bits: "-1" yields 0xFFFFFFFF.
    return negative ? 0u - value : value;
}

std::string FormatHexField(uint32_t value, int bits) {
    char text[16];
    // The width is bits/4 digits with zero padding: 0x2A in 16 bits gives "0X002a", and a wider
    // value is printed in full.
    std::snprintf(text, sizeof text, "0X%0*x", bits / 4, value);
    return text;
}

std::string NormalizeHexField(std::string_view text, int bits) {
    return FormatHexField(ScanHex(text).value_or(0), bits);
}

std::string FormatHeadTypeId(int32_t headTypeId) {
    char text[16];
    std::snprintf(text, sizeof text, "0X%04X", static_cast<uint32_t>(headTypeId));
    return text;
}

}  // namespace quorvel
