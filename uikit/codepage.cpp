/*
 * Converts between code-page bytes and Unicode through iconv, reading the code page name from
 * QUORVEL_CODEPAGE on every call. Convert serves both directions and reports failure as an empty
 * optional. FromCodePage falls back to decoding byte by byte, while ToCodePage passes a failure on
 * to its caller.
 */
#include "uikit/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace uikit {
namespace {

// Converts `in` between two encodings; empty on any unconvertible input.
std::optional<std::string> Convert(const std::string& in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // Four output bytes per input byte, plus slack. If that still runs short, iconv stops with
    // E2BIG, and the loop appends the chunk and converts the rest.
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), buf.size() - dstLeft);
        // Any other error, such as an invalid or incomplete sequence, fails the whole conversion
        // and discards what was already converted.
        if (r == size_t(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

std::string CodePageName() {
    const char* name = std::getenv("QUORVEL_CODEPAGE");
    return name != nullptr && *name != '\0' ? name : "CP936";
}

QString FromCodePage(const std::string& bytes) {
    if (auto utf8 = Convert(bytes, "UTF-8", CodePageName().c_str()))
        return QString::fromUtf8(utf8->data(), qsizetype(utf8->size()));
    // Decode what can be decoded, byte by byte, so nothing vanishes silently.
    QString shown;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            shown += QChar(c);
            continue;
        }
        // A high byte is tried together with the next one as a two-byte character. A final lone
        // high byte, or a pair that does not convert, becomes one U+FFFD.
        if (i + 1 < bytes.size()) {
            if (auto pair = Convert(bytes.substr(i, 2), "UTF-8", CodePageName().c_str())) {
                shown += QString::fromUtf8(pair->data(), qsizetype(pair->size()));
                ++i;
                continue;
            }
        }
        shown += QChar(0xFFFD);
    }
    return shown;
}

std::optional<std::string> ToCodePage(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Convert(std::string(utf8.constData(), size_t(utf8.size())), CodePageName().c_str(), "UTF-8");
}

}  // namespace uikit
