#include "host/coverage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <bit>
#include <cstring>
#include <thread>

#include "host/cli.h"
#include "host/job_file.h"
#include "host/picture.h"
#include "platform/mapped_file.h"

namespace host {
namespace {

constexpr uint32_t kPreviewMax = 1200;
constexpr uint64_t kHighBits = 0xAAAAAAAAAAAAAAAAull;
constexpr int kMaxPlaces = 8;

// Presence of a drop per pixel, in the top bit of each pixel's bits.
uint64_t Presence(uint64_t word, uint32_t bits) { return bits == 1 ? word : (word | (word << 1)) & kHighBits; }

// Words of a packed row; the bytes past `bytes` read as zero.
void LoadRow(const uint8_t* row, size_t bytes, uint64_t* words, size_t count) {
    std::memset(words, 0, count * sizeof(uint64_t));
    std::memcpy(words, row, bytes);
}

// Drop size of every pixel of a byte summed, a 1-bit dot counting as the
// largest drop (3).
struct LevelSums {
    std::array<uint8_t, 256> of{};
    explicit LevelSums(uint32_t bits) {
        for (int b = 0; b < 256; ++b)
            of[size_t(b)] = bits == 1 ? uint8_t(3 * std::popcount(unsigned(b)))
                                      : uint8_t((b >> 6) + (b >> 4 & 3) + (b >> 2 & 3) + (b & 3));
    }
};

// A 1-bit byte as the two bytes of 2-bit pixels at `level`.
std::array<uint16_t, 256> WidenTable(uint8_t level) {
    std::array<uint16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            if (b & (0x80 >> i)) t[size_t(b)] |= uint16_t(level << (14 - 2 * i));
    return t;
}

// The pixels of a row within the width: every bit past them cleared.
void ClipToWidth(uint64_t* words, size_t count, uint64_t bitsUsed) {
    for (size_t w = 0; w < count; ++w) {
        const uint64_t first = uint64_t(w) * 64;
        if (first >= bitsUsed) {
            words[w] = 0;
        } else if (bitsUsed - first < 64) {
            // Bits in memory order: byte i holds bits 8i..8i+7, the first in its top bit.
            uint8_t* bytes = reinterpret_cast<uint8_t*>(&words[w]);
            const uint64_t keep = bitsUsed - first;
            for (uint64_t i = 0; i < 8; ++i) {
                const uint64_t at = i * 8;
                if (at >= keep) bytes[i] = 0;
                else if (keep - at < 8) bytes[i] &= uint8_t(0xFF << (8 - (keep - at)));
            }
        }
    }
}

// Adds a row's drop sizes to its preview line, byte by byte: a byte counts
// in the cell of its first pixel (close enough for a picture scaled down).
void AddLevels(const uint8_t* bytes, size_t count, const LevelSums& sums, const uint32_t* cellOfByte, uint32_t* cells,
               uint32_t stride) {
    for (size_t i = 0; i < count; ++i)
        if (bytes[i]) cells[cellOfByte[i] * stride] += sums.of[bytes[i]];
}

// Subtractive colours of the first four channels; further channels darken.
const uint8_t kInk[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

enum : uint8_t { kEmpty, kOnce, kWrongSize, kMore, kNever };
const uint8_t kStateColour[5][3] = {{255, 255, 255}, {40, 40, 40}, {150, 150, 150}, {0, 80, 255}, {255, 0, 0}};

// A plan of one pass per band fires every dot once without masks: it is
// counted as with a mask that lets every pixel through.
std::optional<PassMasks> SinglePassMask(const PassPlan& plan) {
    if (plan.band != plan.feed) return std::nullopt;
    PassMasks m;
    m.width = 8;
    m.lines = 1;
    m.lineBytes = 1;
    m.bits = 1;
    m.a = {0xFF};
    m.b = {0x00};
    m.source = "one pass";
    return m;
}

// Orders places by job line, channel and column.
uint64_t PlaceKey(uint32_t line, uint32_t channel, uint32_t column) {
    return uint64_t(line) << 40 | uint64_t(channel) << 32 | column;
}

}  // namespace

std::string CoverageReport::Text() const {
    const std::string promised = everyPass ? " fired by every pass that covers them, " : " printed once, ";
    const std::string partly = everyPass ? " by some of those passes only, " : " more than once, ";
    std::string s = "coverage: " + Thousands(dots) + " dots in the job: " + Thousands(once) + promised +
                    Thousands(multiple) + partly + Thousands(never) + " never, " + Thousands(wrongSize) +
                    " at another drop size; " + Thousands(stray) + " dots printed outside the job's dots";
    const std::string promise = everyPass ? "fired by every pass that covers it" : "printed exactly once";
    s += "\ncoverage: " + std::string(Exact() ? "every dot " : "NOT every dot ") + promise + " (from the head stream)";
    for (const auto& w : where) s += "\n  " + w;
    return s;
}

Coverage::Coverage(const JobHeader& header, const PassPlan& plan, const PassMasks* masks, uint8_t dropLevel)
    : m_header(header),
      m_plan(plan),
      m_masks(masks ? std::optional<PassMasks>(*masks) : SinglePassMask(plan)),
      m_channels(plan.head.channels),
      m_jobBits(plan.head.jobBits),
      m_headBits(plan.head.headBits),
      m_rowBytes(size_t(plan.head.headRowBytes)),
      m_words((m_rowBytes + 7) / 8),
      m_fired(size_t(header.height) * m_channels * m_words, 0),
      m_second(m_fired.size(), m_masks ? 0 : ~uint64_t{0}),
      m_widen(WidenTable(dropLevel)),
      m_blockLocks(size_t((int64_t(header.height) + 2 * plan.band) / plan.feed + 1)) {
    if (m_masks) m_maskRows = MaskRows();
}

// Per band row, the pixels its pass mask lets through, tiled over the width,
// as presence bits at the head's depth.
std::vector<uint64_t> Coverage::MaskRows() const {
    const PassMasks& m = *m_masks;
    std::vector<uint64_t> rows(size_t(m_plan.band) * m_words, 0);
    for (int r = 0; r < m_plan.band; ++r) {
        uint8_t* out = reinterpret_cast<uint8_t*>(&rows[size_t(r) * m_words]);
        const uint8_t* line = &m.a[size_t(r % m.lines) * size_t(m.lineBytes)];
        for (uint32_t x = 0; x < m_header.width; ++x) {
            const uint64_t in = uint64_t(x % uint32_t(m.width)) * uint64_t(m.bits);
            if (!(line[in / 8] >> (7 - in % 8) & 1)) continue;
            const uint64_t at = uint64_t(x) * m_headBits;
            out[at / 8] |= uint8_t(0x80 >> (at % 8));
        }
    }
    return rows;
}

void Coverage::AddPass(int k, const uint8_t* dots) {
    std::vector<uint64_t> row(m_words);
    const int64_t firstLine = m_plan.FirstLine(k);
    // A pass covers `passcount` blocks of `feed` lines, each shared with the
    // passes before and after it: each block is added under its own lock.
    for (int from = 0; from < m_plan.band; from += m_plan.feed) {
        const int64_t blockLine = firstLine + from;
        if (blockLine + m_plan.feed <= 0 || blockLine >= int64_t(m_header.height)) {
            CountOutside(k, dots, from, from + m_plan.feed);
            continue;
        }
        // The job ends inside this block: the rows below it are outside.
        const int inside = int(std::min<int64_t>(m_plan.feed, int64_t(m_header.height) - blockLine));
        if (inside < m_plan.feed) CountOutside(k, dots, from + inside, from + m_plan.feed);
        std::lock_guard<std::mutex> hold(m_blockLocks[size_t((blockLine + m_plan.band) / m_plan.feed)]);
        for (uint32_t c = 0; c < m_channels; ++c)
            for (int r = from; r < from + m_plan.feed; ++r) {
                const int64_t line = firstLine + r;
                if (line < 0 || line >= int64_t(m_header.height)) continue;  // counted as outside above
                LoadRow(dots + (size_t(c) * size_t(m_plan.band) + size_t(r)) * m_rowBytes, m_rowBytes, row.data(), m_words);
                uint64_t* fired = &m_fired[Index(c, uint32_t(line))];
                uint64_t* second = &m_second[Index(c, uint32_t(line))];
                if (!m_masks) {
                    for (size_t w = 0; w < m_words; ++w) {
                        fired[w] |= row[w];
                        second[w] &= row[w];
                    }
                    continue;
                }
                const uint64_t* allowed = &m_maskRows[size_t(r) * m_words];
                uint64_t offMask = 0;
                for (size_t w = 0; w < m_words; ++w) {
                    const uint64_t p = Presence(row[w], m_headBits);
                    second[w] |= Presence(fired[w], m_headBits) & p;
                    fired[w] |= row[w];
                    offMask |= p & ~allowed[w];
                }
                if (offMask) NoteOffMask(k, c, r, row.data(), allowed);
            }
    }
}

// Dots fired by nozzle lines from..to - 1 of pass k, which lie above or
// below the job: every one of them lands outside the job's dots.
void Coverage::CountOutside(int k, const uint8_t* dots, int from, int to) {
    for (uint32_t c = 0; c < m_channels; ++c)
        for (int r = from; r < to; ++r) {
            const uint8_t* row = dots + (size_t(c) * size_t(m_plan.band) + size_t(r)) * m_rowBytes;
            uint64_t fired = 0;
            size_t first = m_rowBytes;
            for (size_t i = 0; i < m_rowBytes; ++i)
                if (row[i]) {
                    fired += uint64_t(std::popcount(unsigned(Presence(row[i], m_headBits) & 0xFF)));
                    first = std::min(first, i);
                }
            if (fired == 0) continue;
            m_outside.fetch_add(fired, std::memory_order_relaxed);
            const int bit = __builtin_clz(uint32_t(row[first]) << 24);
            const std::string place = "pass " + std::to_string(k) + ", nozzle line " + std::to_string(r) + ", channel " +
                                      std::to_string(c) + ", column " + std::to_string((first * 8 + size_t(bit)) / m_headBits) +
                                      " (job line " + std::to_string(m_plan.FirstLine(k) + r) + ", outside the job): fired";
            std::lock_guard<std::mutex> hold(m_outsideLock);
            if (m_outsidePlaces.size() < size_t(kMaxPlaces))
                m_outsidePlaces.emplace_back(PlaceKey(uint32_t(std::max<int64_t>(0, m_plan.FirstLine(k) + r)), c, 0), place);
        }
}

// Pass k fired dots on nozzle line r of channel c that its pass mask does
// not let through: the first of them is noted with the pass that fired it.
void Coverage::NoteOffMask(int k, uint32_t c, int r, const uint64_t* row, const uint64_t* allowed) {
    for (size_t w = 0; w < m_words; ++w) {
        const uint64_t off = Presence(row[w], m_headBits) & ~allowed[w];
        if (!off) continue;
        const uint32_t bit = uint32_t(std::countl_zero(__builtin_bswap64(off)));
        const uint32_t column = uint32_t((uint64_t(w) * 64 + bit) / m_headBits);
        const int64_t line = m_plan.FirstLine(k) + r;
        const std::string place = "pass " + std::to_string(k) + ", nozzle line " + std::to_string(r) + ", channel " +
                                  std::to_string(c) + ", column " + std::to_string(column) + " (job line " +
                                  std::to_string(line) + "): fired outside the pass's mask";
        std::lock_guard<std::mutex> hold(m_outsideLock);
        if (m_outsidePlaces.size() < size_t(kMaxPlaces)) m_outsidePlaces.emplace_back(PlaceKey(uint32_t(line), c, column), place);
        return;
    }
}

// What one thread counts and draws for its lines.
struct Coverage::Part {
    CoverageReport report;
    std::vector<std::pair<uint64_t, std::string>> places;  // (order key, text)
};

// Previews drawn while counting: per preview pixel and channel the summed
// drop sizes of the job and of what was fired, and the worst state.
struct Coverage::Grid {
    uint32_t scale = 1, width = 0, height = 0, channels = 0;
    std::vector<uint32_t> job, fired;
    std::vector<uint8_t> state;
    std::vector<uint32_t> cellOfByte;  // the cell of each byte of a row
    Grid(const JobHeader& h, uint32_t channelCount, size_t rowBytes, uint32_t bits, bool wanted) {
        if (!wanted) return;
        scale = std::max<uint32_t>({1, (h.width + kPreviewMax - 1) / kPreviewMax, (h.height + kPreviewMax - 1) / kPreviewMax});
        width = (h.width + scale - 1) / scale;
        height = (h.height + scale - 1) / scale;
        channels = channelCount;
        job.assign(size_t(width) * height * channels, 0);
        fired.assign(job.size(), 0);
        state.assign(size_t(width) * height, kEmpty);
        cellOfByte.resize((rowBytes + 7) / 8 * 8);
        for (size_t i = 0; i < cellOfByte.size(); ++i)
            cellOfByte[i] = std::min<uint32_t>(width - 1, uint32_t(i * (8 / bits) / scale));
    }
    bool Wanted() const { return width != 0; }
    // Raises the cells of the pixels set in `mask`, word `w` of a row.
    void Mark(uint64_t mask, size_t w, uint8_t s, uint8_t* cells) const {
        for (size_t i = 0; mask != 0; ++i, mask >>= 8)
            if (mask & 0xFF) {
                uint8_t& cell = cells[cellOfByte[w * 8 + i]];
                cell = std::max(cell, s);
            }
    }
};

namespace {

std::vector<uint8_t> ColourPicture(const std::vector<uint32_t>& sums, const Coverage::Grid& g) {
    std::vector<uint8_t> rgb(size_t(g.width) * g.height * 3);
    const double full = 3.0 * g.scale * g.scale;
    for (size_t i = 0; i < size_t(g.width) * g.height; ++i) {
        double c[3] = {255, 255, 255};
        for (uint32_t p = 0; p < g.channels; ++p) {
            const double cover = std::min(1.0, sums[i * g.channels + p] / full);
            for (int k = 0; k < 3; ++k) c[k] *= 1.0 - cover * (p < 4 ? kInk[p][k] : 128) / 255.0 * 0.9;
        }
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = uint8_t(c[k]);
    }
    return rgb;
}

void WritePreviewFiles(const Coverage::Grid& g, const PreviewPaths& paths) {
    if (!paths.job.empty()) WritePng(paths.job, int(g.width), int(g.height), 3, ColourPicture(g.job, g));
    if (!paths.composite.empty()) WritePng(paths.composite, int(g.width), int(g.height), 3, ColourPicture(g.fired, g));
    if (!paths.map.empty()) {
        std::vector<uint8_t> rgb(g.state.size() * 3);
        for (size_t i = 0; i < g.state.size(); ++i) std::memcpy(&rgb[i * 3], kStateColour[g.state[i]], 3);
        WritePng(paths.map, int(g.width), int(g.height), 3, rgb);
    }
    if (!paths.heads.empty()) {
        // One strip per channel, a white line between them.
        const uint32_t strip = g.height + 1;
        std::vector<uint8_t> grey(size_t(g.width) * strip * g.channels, 255);
        const double full = 3.0 * g.scale * g.scale;
        for (uint32_t c = 0; c < g.channels; ++c)
            for (size_t i = 0; i < size_t(g.width) * g.height; ++i)
                grey[size_t(c) * strip * g.width + i] =
                    uint8_t(255 - 255 * std::min(1.0, g.fired[i * g.channels + c] / full));
        WritePng(paths.heads, int(g.width), int(strip * g.channels), 1, grey);
    }
}

}  // namespace

std::string Coverage::Place(uint32_t line, uint32_t channel, uint32_t column) const {
    const int64_t feed = m_plan.feed;
    const int64_t firstPass = int64_t(line) / feed, lastPass = (int64_t(line) + m_plan.band - feed) / feed;
    const std::string where = ", channel " + std::to_string(channel) + ", column " + std::to_string(column) +
                              " (job line " + std::to_string(line) + ")";
    if (!m_masks) {
        return "passes " + std::to_string(firstPass) + " to " + std::to_string(lastPass) + ", nozzle lines " +
               std::to_string(line - m_plan.FirstLine(int(lastPass))) + " to " +
               std::to_string(line - m_plan.FirstLine(int(firstPass))) + where;
    }
    // The pass whose mask lets the pixel through.
    const PassMasks& m = *m_masks;
    const uint32_t x = column % uint32_t(m.width);
    for (int64_t k = firstPass; k <= lastPass; ++k) {
        const int64_t r = int64_t(line) - m_plan.FirstLine(int(k));
        const uint64_t bit = uint64_t(x) * uint64_t(m.bits);
        const uint8_t byte = m.a[size_t(r % m.lines) * size_t(m.lineBytes) + size_t(bit / 8)];
        if (byte >> (7 - bit % 8) & 1)
            return "pass " + std::to_string(k) + ", nozzle line " + std::to_string(r) + where;
    }
    return "no pass" + where;
}

// The job's row of channel c at line y at the head's depth, clipped to the
// job's width.
void Coverage::ExpectedRow(const uint8_t* job, uint32_t y, uint32_t c, uint64_t* expected) const {
    const uint8_t* src = job + (uint64_t(y) * m_header.colorplanes + c) * m_header.linebytes;
    const size_t jobRow = std::min<size_t>(m_header.linebytes, size_t(m_plan.head.rowBytes));
    if (m_plan.head.expand) {
        std::memset(expected, 0, m_words * 8);
        uint8_t* out = reinterpret_cast<uint8_t*>(expected);
        for (size_t i = 0; i < jobRow && 2 * i + 1 < m_rowBytes; ++i) {
            out[2 * i] = uint8_t(m_widen[src[i]] >> 8);
            out[2 * i + 1] = uint8_t(m_widen[src[i]]);
        }
    } else {
        LoadRow(src, std::min(jobRow, m_rowBytes), expected, m_words);
    }
    ClipToWidth(expected, m_words, uint64_t(m_header.width) * m_headBits);
}

void Coverage::CountLines(const uint8_t* job, uint32_t from, uint32_t to, Part& part, Grid* grid) const {
    std::vector<uint64_t> expected(m_words);
    CoverageReport& rep = part.report;
    const LevelSums sums(m_headBits);
    for (uint32_t y = from; y < to; ++y)
        for (uint32_t c = 0; c < m_channels; ++c) {
            ExpectedRow(job, y, c, expected.data());
            const size_t at = Index(c, y);
            uint8_t* states = grid ? &grid->state[size_t(y / grid->scale) * grid->width] : nullptr;
            if (grid) {
                const size_t cells = size_t(y / grid->scale) * grid->width * grid->channels + c;
                AddLevels(reinterpret_cast<const uint8_t*>(expected.data()), m_rowBytes, sums, grid->cellOfByte.data(),
                          &grid->job[cells], grid->channels);
                AddLevels(reinterpret_cast<const uint8_t*>(&m_fired[at]), m_rowBytes, sums, grid->cellOfByte.data(),
                          &grid->fired[cells], grid->channels);
            }
            for (size_t w = 0; w < m_words; ++w) {
                const uint64_t e = expected[w], f = m_fired[at + w], s = m_second[at + w];
                const uint64_t pe = Presence(e, m_headBits), pf = Presence(f, m_headBits);
                const uint64_t sizeDiffers = Presence(f ^ e, m_headBits);
                // With masks `s` marks pixels fired twice; without, it is the
                // AND over the covering passes, which equals `e` when every
                // pass fired every dot at its size.
                const uint64_t notAsPromised = m_masks ? Presence(s, m_headBits) : Presence(s ^ e, m_headBits);
                const uint64_t once = pe & ~sizeDiffers & ~notAsPromised;
                const uint64_t multiple = pe & pf & notAsPromised,
                               never = pe & ~pf, wrongSize = pe & pf & sizeDiffers & ~notAsPromised, stray = pf & ~pe;
                const uint64_t wrong = multiple | never | wrongSize | stray;
                rep.dots += uint64_t(std::popcount(pe));
                if (wrong != 0) {
                    rep.multiple += uint64_t(std::popcount(multiple));
                    rep.never += uint64_t(std::popcount(never));
                    rep.wrongSize += uint64_t(std::popcount(wrongSize));
                    rep.stray += uint64_t(std::popcount(stray));
                }
                if (states) {
                    grid->Mark(once, w, kOnce, states);
                    grid->Mark(wrongSize, w, kWrongSize, states);
                    grid->Mark(multiple | stray, w, kMore, states);
                    grid->Mark(never, w, kNever, states);
                }
                if (wrong == 0 || part.places.size() >= size_t(kMaxPlaces)) continue;
                // The first wrong pixel in memory order: byte 0 first, its top bit first.
                const uint32_t bit = uint32_t(std::countl_zero(__builtin_bswap64(wrong)));
                const uint64_t one = __builtin_bswap64(uint64_t{1} << (63 - bit));
                const char* kind = (stray & one)    ? "fired where the job has no dot"
                                   : (never & one)  ? "never fired"
                                   : (multiple & one) ? (m_masks ? "fired more than once" : "not fired by every pass that covers it")
                                                      : "fired at another drop size";
                const uint32_t column = uint32_t((uint64_t(w) * 64 + bit) / m_headBits);
                part.places.emplace_back(PlaceKey(y, c, column), Place(y, c, column) + ": " + kind);
            }
        }
}

CoverageReport Coverage::Finish(const std::string& jobPath, const PreviewPaths& paths, int threads) const {
    platform::File file;
    if (!file.OpenRead(jobPath)) throw HostError(kExitInput, jobPath + ": cannot read the job for the coverage report");
    const uint64_t need = JobCompleteSize(m_header);
    if (uint64_t(file.Size()) < need) throw HostError(kExitInput, jobPath + ": shorter than its header says");
    platform::View view;
    if (!view.Map(file, 0, size_t(need))) throw HostError(kExitInput, jobPath + ": cannot map the job for the coverage report");
    const uint8_t* job = view.Data() + JobHeaderSize(m_header);

    const bool drawing = !paths.job.empty() || !paths.composite.empty() || !paths.map.empty() || !paths.heads.empty();
    Grid grid(m_header, m_channels, m_rowBytes, m_headBits, drawing);
    const uint32_t rowsPerStep = grid.scale;
    const uint32_t steps = (m_header.height + rowsPerStep - 1) / rowsPerStep;
    const int workers = std::max(1, std::min<int>(threads, int(steps)));
    std::vector<Part> parts(static_cast<size_t>(workers));
    std::atomic<uint32_t> next{0};
    auto work = [&](Part& part) {
        for (uint32_t step; (step = next.fetch_add(1)) < steps;) {
            const uint32_t from = step * rowsPerStep, to = std::min(m_header.height, from + rowsPerStep);
            CountLines(job, from, to, part, grid.Wanted() ? &grid : nullptr);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < workers; ++t) pool.emplace_back(work, std::ref(parts[size_t(t)]));
    work(parts[0]);
    for (std::thread& t : pool) t.join();

    CoverageReport report;
    report.everyPass = !m_masks;
    std::vector<std::pair<uint64_t, std::string>> places;
    for (const Part& p : parts) {
        report.dots += p.report.dots;
        report.multiple += p.report.multiple;
        report.never += p.report.never;
        report.wrongSize += p.report.wrongSize;
        report.stray += p.report.stray;
        places.insert(places.end(), p.places.begin(), p.places.end());
    }
    report.stray += m_outside.load();
    places.insert(places.begin(), m_outsidePlaces.begin(), m_outsidePlaces.end());
    // The four kinds split the job's dots.
    report.once = report.dots - report.multiple - report.never - report.wrongSize;
    // A dot the report found wrong and the pass that fired it against its
    // mask are one place: the note with the firing pass is kept.
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    places.erase(std::unique(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 places.end());
    for (size_t i = 0; i < places.size() && i < size_t(kMaxPlaces); ++i) report.where.push_back(places[i].second);
    if (grid.Wanted()) WritePreviewFiles(grid, paths);
    return report;
}

void WritePassPreview(const std::string& path, const uint8_t* pass, uint32_t planes, int planeRows, uint32_t rowBytes,
                      uint32_t width, uint32_t bits) {
    const uint32_t scale = std::max<uint32_t>(1, (width + kPreviewMax - 1) / kPreviewMax);
    const uint32_t w = (width + scale - 1) / scale;
    const uint32_t rows = planes * uint32_t(planeRows);
    const uint32_t h = (rows + scale - 1) / scale;
    const LevelSums sums(bits);
    const size_t used = std::min<size_t>(rowBytes, (size_t(width) * bits + 7) / 8);
    std::vector<uint32_t> cellOfByte(used);
    for (size_t i = 0; i < used; ++i) cellOfByte[i] = uint32_t(i * (8 / bits) / scale);
    std::vector<uint32_t> levels(size_t(w) * h, 0);
    for (uint32_t r = 0; r < rows; ++r)
        AddLevels(pass + size_t(r) * rowBytes, used, sums, cellOfByte.data(), &levels[size_t(r / scale) * w], 1);
    std::vector<uint8_t> grey(levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
        grey[i] = uint8_t(255 - 255 * std::min<uint32_t>(levels[i], 3 * scale * scale) / (3 * scale * scale));
    WritePng(path, int(w), int(h), 1, grey);
}

}  // namespace host
