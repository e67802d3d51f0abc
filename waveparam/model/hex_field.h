// Hexadecimal text of the parameter panels and the head type dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The C library's "%x" scan: leading white space, an optional sign, an
// optional "0x" or "0X", then hexadecimal digits up to the first other
// character. A minus sign negates in 32 bits ("-1" is all bits set); more
// than eight digits keep the low 32 bits. Nothing when no digit is found.
std::optional<uint32_t> ScanHex(std::string_view text);

// The panels' display format by field width: "0X" and 2, 4 or 8 lower-case
// digits ("0X%02x", "0X%04x", "0X%08x"). The value is shown whole, not cut.
std::string FormatHexField(uint32_t value, int bits);

// Normalises an edit box's text as the panels do when it loses the focus:
// text that does not scan reads as 0.
std::string NormalizeHexField(std::string_view text, int bits);

// The head type dialog's ID text, "0X%04X".
std::string FormatHeadTypeId(int32_t headTypeId);

}  // namespace quorvel
