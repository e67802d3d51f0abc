// Conversion between the 8-bit text of the files (in the code page named by
// QUORVEL_CODEPAGE, CP936 by default) and the Unicode text of the screen.
// Only the user interface converts; models keep bytes.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace uikit {

// The code page in use: QUORVEL_CODEPAGE, or "CP936".
std::string CodePageName();

// Bytes in the code page shown as Unicode; undecodable bytes become U+FFFD.
QString FromCodePage(const std::string& bytes);

// Unicode text as bytes in the code page; empty when some character has no
// encoding there (the caller refuses the text with a message).
std::optional<std::string> ToCodePage(const QString& text);

}  // namespace uikit
