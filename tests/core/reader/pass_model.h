// A plain per-pixel model of the pass read, written from the rules of the
// system rather than from the reader: which job line each row of each
// channel shows, and how the line's bits become the row's bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "quorvel/core_data_param.h"
#include "quorvel/job_header.h"

namespace passmodel {

// firstRow up to endRow are the rows written in each channel's block of planeRows rows. offsets
// holds one line offset per channel, and firstCounter is the starting line counter.
struct Request {
    int firstCounter = 0, firstRow = 0, endRow = 0, planeRows = 0;
    std::vector<uint32_t> offsets;
    int lineShift = 0, rowWidth = 0;
    int passIndex = 0, copyLines = 0;
    bool sections = false;
};

// Uses the same most-significant-bit-first order as the reader's bit operations.
inline int Bit(const uint8_t* buf, int64_t b) { return (buf[b / 8] >> (7 - b % 8)) & 1; }
inline void Put(uint8_t* buf, int64_t b, int v) {
    const uint8_t m = uint8_t(0x80 >> (b % 8));
    buf[b / 8] = v ? uint8_t(buf[b / 8] | m) : uint8_t(buf[b / 8] & ~m);
}

// `lineBytes(line, plane)` returns the plane block of a job line (or null when
// the job has no such line). `density` is the template file's contents, or
// empty. `scratchBytes` is the host's scratch row size. Returns the expected
// pass buffer, starting from `dst`.
class Model {
public:
    using LineSource = std::function<const uint8_t*(int64_t line, int64_t plane)>;

    Model(const CoreDataParam& p, const JobHeader& h, LineSource source, std::vector<uint8_t> density)
        : p(p), h(h), source(std::move(source)), density(std::move(density)) {}

    std::vector<uint8_t> Run(std::vector<uint8_t> dst, const Request& q) {
        bpp = int(h.linebytes * 8 / h.width);
        // Row bytes are rounded up to a multiple of 4. For example, 2 bits per pixel over 100
        // pixels is 200 bits, (200 + 31) >> 3 = 28 and 28 & ~3 = 28, while 1 bit over 1 pixel
        // gives 4.
        R = ((bpp * q.rowWidth + 31) >> 3) & ~3;
        const int planes = int(h.colorplanes);
        // N is the period of one vertical copy: the copy's lines plus the gap after it.
        const int N = int(p.vergap) + q.copyLines;
        const int skip = p.topskip * p.rowspercolor;
        const int half = p.linefactor / 2;
        // For example, pass 5 with passcount 2 and phasecount 2 gives phase (5 / 2) % 2 = 0.
        const int phase = (q.passIndex / p.passcount) % p.phasecount;

        int Q = planes;
        if (p.extrachannels) {
            if (p.channelmode == 0 && planes - 1 == p.colorcount) Q = p.extrachannelcount - 1 + planes;
            else if (planes <= p.channeltotal) Q = p.channeltotal;
        }
        std::vector<int> M(Q);
        {
            int g = 0, k = 0;
            const int E = planes - p.colorcount;
            // Without extra channels, every channel past the last plane maps to that plane. With
            // extra channels, the channels past the colour ones are grouped P to a group, and each
            // group maps to the next plane after the colours.
            for (int c = 0; c < Q; ++c) {
                if (!p.extrachannels || planes - 1 <= p.colorcount) {
                    M[c] = c < planes - 1 ? c : planes - 1;
                } else if (c < p.colorcount) {
                    M[c] = c;
                } else if (Q < planes || p.channelmode != 1) {
                    const int P = (!q.sections && p.extrachannelskip) ? p.extrachannelcount - p.extrachannelskip
                                                                      : p.extrachannelcount / E;
                    if (k >= P) {
                        k = 0;
                        ++g;
                    }
                    if (q.sections || g < E - 1) ++k;
                    M[c] = p.colorcount + g;
                } else {
                    M[c] = c;
                }
            }
        }
        const int selector = p.rowspercolor * p.colorcount;
        // Interleaved rows step by 3 when the selector is 24, by 4 when it is 32, and by 2
        // otherwise.
        const int step = p.interleaved ? (selector == 24 ? 3 : selector == 32 ? 4 : 2) : 2;
        int startLines = 0, startOffset = 0;
        if (p.startselect == 2) startLines = 360, startOffset = p.startoffset2;
        if (p.startselect == 3) startLines = 720, startOffset = p.startoffset3;
        if (p.startselect == 4) startLines = 1080, startOffset = p.startoffset4;
        int shift0 = (!p.interleaved && p.channelmode == 5) ? startOffset : 0;

        std::vector<int> wp(Q), cnt(Q), cnt2(Q);
        std::vector<bool> seen(Q);
        for (int c = 0; c < Q; ++c) {
            // The first such channel ends the run and returns dst with only the lower channels
            // prepared.
            if (p.extrachannels && c >= planes && planes <= 4) return dst;
            // This clears the rows before firstRow in the channel's block, counted after the
            // skipped top rows.
            for (int i = 0; i < q.firstRow * R; ++i) dst[size_t((c * q.planeRows + skip) * R + i)] = 0;
            wp[c] = skip + q.firstRow;
            cnt[c] = cnt2[c] = q.firstCounter;
            if (!q.sections && p.channelmode == 5 && startLines) cnt[c] = shift0 - startLines;
        }
        const bool special =
            !q.sections && (p.resolution == 150.0f || p.resolution == 180.0f) && p.passcount > 1 && p.channelmode == 0;
        const bool odd = q.passIndex % 2 != 0;
        // At 150 or 180 dpi with several passes, even channels on odd passes start one row lower
        // and are shifted by half the line factor.
        if (special && q.passIndex <= p.passcount && odd)
            for (int c = 0; c < Q; c += 2) wp[c] = skip + q.firstRow + 1;
        const bool stepped = !q.sections && !p.interleaved && p.headkind == 0x3000 && p.interleavemode == 2;
        const int limit = q.firstCounter - q.firstRow + q.endRow;
        bool started = false;
        int k = 1;
        // k grows after channel Q - 1 begins a phase; when that channel is
        // left alone (its plane is missing), the highest channel read counts.
        int last = Q - 1;
        while (last > 0 && M[last] >= planes) --last;
        int counter = q.firstCounter;  // the section read's one counter

        for (int r = q.firstRow, n = 0; r < q.endRow; ++r, ++n) {
            // A section read over interleaved rows wraps its single counter at limit to
            // firstCounter + 1. It then writes the second field from row skip + 1 onward.
            if (q.sections && p.interleaved && counter >= limit) {
                counter = q.firstCounter + 1;
                for (int c = 0; c < Q; ++c) wp[c] = skip + 1 + q.firstRow;
            }
            for (int c = 0; c < Q; ++c) {
                if (M[c] >= planes) continue;
                if (q.sections) cnt[c] = counter;
                if (stepped && cnt2[c] >= limit) {
                    cnt[c] = cnt2[c] = q.firstCounter;
                    wp[c] = skip + 1 + q.firstRow;
                }
                if (!q.sections && !p.interleaved && p.channelmode == 5 && startLines && r == startLines && !started) {
                    started = true;
                    cnt[c] = startLines;
                }
                // Each wrap restarts the counter at firstCounter + k and the rows at skip + k, so
                // successive wraps fill rows offset by 1, 2 and so on.
                if (!q.sections && p.interleaved && cnt[c] >= limit) {
                    std::memcpy(&shift0, reinterpret_cast<const uint8_t*>(&p) + 172 + 4 * k, 4);
                    cnt[c] = q.firstCounter + k;
                    wp[c] = skip + k + q.firstRow;
                    if (c == last) ++k;
                }
                int e = q.lineShift;
                if (special && odd && c % 2 == 0) {
                    e = (half + q.lineShift) % p.linefactor;
                    if (q.passIndex <= p.passcount && r == q.endRow - 1) continue;
                    if (q.passIndex > p.passcount && !seen[c]) {
                        seen[c] = true;
                        cnt[c] = q.firstCounter - 1;
                    }
                } else if (special && !odd && c % 2 == 1) {
                    e = (q.lineShift + half) % p.linefactor;
                }

                int L = p.regiontop - int(q.offsets[c]) + cnt[c] * p.linefactor;
                if (!q.sections && p.interleaved) L -= shift0;
                if (q.sections && p.interleaved && selector == 16 && (p.channelmode == 0 || p.channelmode == 11) &&
                    counter % 2 != 0)
                    L -= 2 * p.startoffset2;
                L += e;
                curLine = L;
                bool blank;
                if (p.regionenable) {
                    blank = L < p.regiontop || L / (N + p.regiontop) >= p.vercount;
                    L = L % (N + p.regiontop);
                } else {
                    blank = L < 0 || !(L / N < p.vercount || L - (p.vercount - 1) * N < q.copyLines);
                    L = L % N;
                }
                if (uint32_t(cnt[c] * p.linefactor + e) < q.offsets[c] || L >= q.copyLines + p.regiontop) blank = true;
                // For the channels that phasemode selects, only rows whose n % phasecount equals
                // this pass's phase are written.
                if (!q.sections &&
                    ((c < p.colorcount && p.phasemode == 0) || (c >= p.colorcount && p.phasemode == 8)) &&
                    n % p.phasecount != phase)
                    blank = true;
                if (!q.sections && p.flipvertical)
                    L = p.regionenable ? p.regionbottom + p.regiontop - L - 1 : int(h.height) - L - 1;

                uint8_t* row = &dst[size_t((c * q.planeRows + wp[c]) * R)];
                if (blank) {
                    std::memset(row, 0, size_t(R));
                } else {
                    ok = MakeRow(row, c, L, M[c], q) && ok;
                }
                // The write position and the counter advance separately. Section reads over
                // interleaved rows move the write position by 2 even though the counter moves by
                // 1.
                const int advance = (p.interleaved && !q.sections) || stepped ? step : 1;
                wp[c] += q.sections && p.interleaved ? 2 : advance;
                cnt[c] += p.interleaved && !q.sections ? step : 1;
                cnt2[c] += 2;
            }
            counter += p.interleaved ? 2 : 1;
        }
        return dst;
    }

    bool ok = true;   // every chosen line existed in the job
    int curLine = 0;  // the last line number computed

private:
    bool MakeRow(uint8_t* row, int c, int L, int plane, const Request& q) {
        const uint8_t* src = source(L, plane);
        if (src == nullptr) return false;
        std::vector<uint8_t> line(src, src + h.linebytes);
        // Top and bottom margins blank only the extra channels. Colour channels keep their lines.
        const bool top = p.regionenable ? L - p.regiontop < p.topmargin : L < p.topmargin;
        const bool bottom =
            p.regionenable ? p.regionbottom - L - 1 < p.bottommargin : uint32_t(int(h.height) - L - 1) < p.bottommargin;
        if (p.marginenable && c >= p.colorcount && (top || bottom)) std::fill(line.begin(), line.end(), 0);

        const int64_t rowBits = int64_t(R) * 8;
        std::vector<uint8_t> out(row, row + R);
        if (p.regionenable) {
            std::fill(out.begin(), out.end(), 0);
            // In region mode, the bits from pixel regionleft up to regionright move to the start
            // of a cleared row.
            for (int64_t i = 0; i < int64_t(p.regionright - p.regionleft) * bpp; ++i)
                Put(out.data(), i, Bit(line.data(), int64_t(p.regionleft) * bpp + i));
        } else if (p.horcount < 2) {
            const int n = p.fullline && p.channelmode == 1 ? int(h.linebytes) : R;
            std::memcpy(out.data(), line.data(), size_t(n));
        } else {
            std::fill(out.begin(), out.end(), 0);
            // Each copy is ORed in at its full width rounded up to whole bytes. For example, width
            // 10 at 1 bit per pixel writes 16 bits. The gap then clears 10..11 for G = 2, and the
            // next copy starts at bit 12.
            const int64_t w = int64_t(h.width) * bpp, w8 = (w + 7) / 8 * 8, G = int64_t(p.horgap);
            auto orCopy = [&](int64_t at) {
                for (int64_t i = 0; i < w8 && at + i < rowBits; ++i)
                    if (Bit(line.data(), i)) Put(out.data(), at + i, 1);
            };
            orCopy(0);
            int64_t at = w;
            for (int j = 1; j < p.horcount; ++j) {
                for (int64_t i = 0; i < G; ++i) Put(out.data(), at + i, 0);
                at += G;
                orCopy(at);
                at += w;
            }
        }
        if (p.mirror) {
            const int64_t pixels = rowBits / bpp;
            std::vector<uint8_t> m(size_t(R), 0);
            for (int64_t x = 0; x < pixels; ++x)
                for (int b = 0; b < bpp; ++b) Put(m.data(), x * bpp + b, Bit(out.data(), (pixels - 1 - x) * bpp + b));
            const int64_t used = int64_t(bpp) * q.rowWidth;
            if (used / 8 != R) {
                std::fill(out.begin(), out.end(), 0);
                // If the image fills less than the row, the last used bits of the mirrored row are
                // moved to its start. For example, 32 row bits with 20 used take mirrored bits 12
                // to 31.
                for (int64_t i = 0; i < used; ++i) Put(out.data(), i, Bit(m.data(), rowBits - used + i));
            } else {
                out = m;
            }
        }
        if (p.densityenable && !density.empty()) {
            double D = plane < p.colorcount ? p.density[plane] : p.extradensity;
            D = D < 0 ? 0 : D > 100 ? 100 : D;
            // D = 50 gives block -trunc(-127.5) = 127. Each block holds 256 template rows of 32 or
            // 64 bytes, and the row is picked by the low 8 bits of the last computed line number.
            const int block = -int(std::trunc(D / -100.0 * 255.0));
            const int rowLen = bpp == 1 ? 32 : 64;
            const uint8_t* t = &density[size_t(block) * bpp * 8192 + size_t(curLine & 255) * rowLen];
            for (int64_t i = 0; i < rowBits; ++i)
                if (!Bit(t, i % (rowLen * 8))) Put(out.data(), i, 0);
        }
        std::memcpy(row, out.data(), size_t(R));
        return true;
    }

    const CoreDataParam& p;
    const JobHeader& h;
    LineSource source;
    std::vector<uint8_t> density;
    int bpp = 1, R = 0;
};

}  // namespace passmodel
