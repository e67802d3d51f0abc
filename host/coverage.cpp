#include "host/coverage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "host/bit_count.h"
#include "host/byte_levels.h"
#include "host/cli.h"
#include "host/job_file.h"
#include "host/picture.h"
#include "host/row_compare.h"
#include "host/worker_threads.h"

namespace host {
namespace {

constexpr uint32_t kPreviewMax = 1200;
constexpr uint64_t kHighBits = 0xAAAAAAAAAAAAAAAAull;
constexpr size_t kMaxPlaces = 8;
constexpr size_t kNotesKept = 64;

// Presence of a drop per pixel, in the top bit of each pixel's bits.
uint64_t Presence(uint64_t word, uint32_t bits) { return bits == 1 ? word : (word | (word << 1)) & kHighBits; }

// Words of a packed row; the bytes past `bytes` read as zero.
void LoadRow(const uint8_t* row, size_t bytes, uint64_t* words, size_t count) {
    std::memset(words, 0, count * sizeof(uint64_t));
    std::memcpy(words, row, std::min(bytes, count * sizeof(uint64_t)));
}

// The pixels of a row within the width: every bit past them cleared (bits
// in memory order, the first pixel in the top bit of byte 0).
void ClipToWidth(uint64_t* words, size_t count, uint64_t bitsUsed) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(words);
    const uint64_t whole = bitsUsed / 8;
    if (whole >= count * 8) return;
    if (bitsUsed % 8) bytes[whole] &= uint8_t(0xFF << (8 - bitsUsed % 8));
    std::memset(bytes + whole + (bitsUsed % 8 ? 1 : 0), 0, count * 8 - whole - (bitsUsed % 8 ? 1 : 0));
}

// A 1-bit byte as the two bytes of 2-bit pixels at `level`, first byte in
// the low half (memory order).
std::array<uint16_t, 256> WidenTable(uint8_t level) {
    std::array<uint16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const uint16_t v = WidenByte(uint8_t(b), level);
        t[size_t(b)] = uint16_t(v >> 8 | v << 8);
    }
    return t;
}

// Drop size of every pixel of a byte summed: its nibbles' sums.
struct LevelSums {
    std::array<uint8_t, 256> of{};
    explicit LevelSums(uint32_t bits) {
        const NibbleLevels nibbles = LevelsOfNibbles(bits);
        for (size_t b = 0; b < of.size(); ++b) of[b] = uint8_t(nibbles[b >> 4] + nibbles[b & 15]);
    }
};

// Bits of a row's last byte within `bits` bits (8 for whole bytes).
uint32_t LastByteBits(uint64_t bits) { return bits % 8 ? uint32_t(bits % 8) : 8; }

// The first pixel set in `mask` (memory order) and that pixel alone.
uint32_t FirstBit(uint64_t mask) { return uint32_t(std::countl_zero(__builtin_bswap64(mask))); }
uint64_t BitAt(uint32_t bit) { return __builtin_bswap64(uint64_t{1} << (63 - bit)); }

// Orders places by job line (rows above the job first), channel and column.
uint64_t PlaceKey(int64_t line, uint32_t channel, uint32_t column) {
    return uint64_t(line + (int64_t{1} << 32)) << 28 | uint64_t(channel) << 22 | column;
}

// Subtractive colours of the first four channels; further channels darken.
const uint8_t kInk[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Cell states of the coverage map, as flags; the highest one set shows.
enum : uint8_t { kOnce = 1, kWrongSize = 2, kMore = 4, kNever = 8 };
const uint8_t kStateColour[][3] = {{255, 255, 255}, {40, 40, 40}, {150, 150, 150}, {0, 80, 255}, {255, 0, 0}};

int StateIndex(uint8_t flags) { return flags == 0 ? 0 : 1 + (31 - std::countl_zero(uint32_t(flags))); }

// The preview cells of a packed row. A byte whose pixels fall in one cell
// adds its drop sizes there at once; one that two cells share adds the
// pixels before the boundary to the first and the rest to the second; only
// cells narrower than a byte (small pictures) go pixel by pixel.
struct RowCells {
    uint32_t bits;
    std::vector<uint32_t> first;  // per byte: the cell of its first pixel
    std::vector<uint32_t> next;   // per byte: the cell of its last pixel
    std::vector<uint8_t> head;    // per byte: the bits of the pixels in `first`
    std::vector<uint32_t> pixel;  // per pixel: its cell
    bool narrow;                  // cells narrower than a byte's pixels
    RowCells(size_t bytes, uint32_t bitsPerPixel, uint32_t scale, uint32_t cells)
        : bits(bitsPerPixel),
          first(bytes),
          next(bytes),
          head(bytes),
          pixel(bytes * (8 / bitsPerPixel)),
          narrow(scale < 8 / bitsPerPixel) {
        for (size_t x = 0; x < pixel.size(); ++x) pixel[x] = std::min<uint32_t>(cells - 1, uint32_t(x / scale));
        const size_t perByte = 8 / bits;
        for (size_t i = 0; i < bytes; ++i) {
            first[i] = pixel[i * perByte];
            next[i] = pixel[i * perByte + perByte - 1];
            size_t in = 0;
            while (in < perByte && pixel[i * perByte + in] == first[i]) ++in;
            head[i] = uint8_t(0xFF << (8 - in * bits));
        }
    }
};

void AddLevels(const uint8_t* bytes, size_t count, const LevelSums& sums, const RowCells& row, uint32_t* cells,
               uint32_t stride, uint32_t weight = 1) {
    const uint32_t perByte = 8 / row.bits, mask = (1u << row.bits) - 1;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (!b) continue;
        if (!row.narrow) {
            cells[size_t(row.first[i]) * stride] += weight * sums.of[b & row.head[i]];
            cells[size_t(row.next[i]) * stride] += weight * sums.of[b & uint8_t(~row.head[i])];
            continue;
        }
        for (uint32_t p = 0; p < perByte; ++p) {
            const uint32_t level = b >> (8 - row.bits * (p + 1)) & mask;
            cells[size_t(row.pixel[i * perByte + p]) * stride] += weight * (row.bits == 1 ? 3 * level : level);
        }
    }
}

// The per-byte sums of a cell row moved into its cells, a cell's bytes
// summed in a register before its one addition.
void SpreadByteLevels(const uint32_t* all, const uint32_t* head, size_t count, const RowCells& row, uint32_t* cells,
                      uint32_t stride) {
    if (count == 0) return;
    uint32_t cell = row.first[0], sum = 0;
    for (size_t i = 0; i < count; ++i) {
        if (row.first[i] != cell) {
            cells[size_t(cell) * stride] += sum;
            cell = row.first[i];
            sum = 0;
        }
        sum += head[i];
        if (row.next[i] != cell) {
            cells[size_t(cell) * stride] += sum;
            cell = row.next[i];
            sum = 0;
        }
        sum += all[i] - head[i];
    }
    cells[size_t(cell) * stride] += sum;
}

}  // namespace

// Previews: per cell and channel the summed drop sizes of the job and the
// corrections for what was fired otherwise, and the cell's state flags.
struct Coverage::Grid {
    uint32_t scale = 1, width = 0, height = 0, channels = 0;
    uint32_t sample = 1;  // the job's picture takes every sample-th row of a cell
    std::vector<uint32_t> job;
    std::vector<int64_t> delta;
    std::vector<uint8_t> flags;
    LevelSums sums;
    NibbleLevels nibbles;
    RowCells cells;
    Grid(const JobHeader& h, uint32_t channelCount, uint32_t jobBits, size_t jobBytes)
        : scale(std::max<uint32_t>(
              {1, (h.width + kPreviewMax - 1) / kPreviewMax, (h.height + kPreviewMax - 1) / kPreviewMax})),
          width((h.width + scale - 1) / scale),
          height((h.height + scale - 1) / scale),
          channels(channelCount),
          sample(std::max<uint32_t>(1, scale / 4)),
          job(size_t(width) * height * channels, 0),
          delta(job.size(), 0),
          flags(size_t(width) * height, 0),
          sums(jobBits),
          nibbles(LevelsOfNibbles(jobBits)),
          cells(jobBytes, jobBits, scale, width) {}
    size_t Cell(int64_t line, uint32_t column) const {
        const int64_t y = std::clamp<int64_t>(line, 0, int64_t(height) * scale - 1) / scale;
        return size_t(y) * width + std::min<uint32_t>(width - 1, column / scale);
    }
};

struct Coverage::Tally {
    uint64_t multiple = 0, never = 0, wrongSize = 0, stray = 0;
};

std::string CoverageReport::Text() const {
    const std::string promised = everyPass ? " fired by every pass that covers them, " : " printed once, ";
    std::string s = "coverage: " + Thousands(dots) + " dots in the job: " + Thousands(once) + promised +
                    Thousands(multiple) + " more than once, " + Thousands(never) + " never, " + Thousands(wrongSize) +
                    " at another drop size; " + Thousands(stray) + " dots printed outside the job's dots";
    const std::string promise = everyPass ? "fired by every pass that covers it" : "printed exactly once";
    s += "\ncoverage: " + std::string(Exact() ? "every dot " : "NOT every dot ") + promise + " (from the head stream)";
    for (const auto& w : where) s += "\n  " + w;
    return s;
}

Coverage::Coverage(const std::string& jobPath, const JobHeader& header, const PassPlan& plan, const PassMasks* masks,
                   uint8_t dropLevel, bool previews)
    : m_header(header),
      m_plan(plan),
      m_masks(masks ? std::optional<PassMasks>(*masks) : std::nullopt),
      m_channels(plan.head.channels),
      m_jobBits(plan.head.jobBits),
      m_headBits(plan.head.headBits),
      m_rowBytes(size_t(plan.head.headRowBytes)),
      m_words((m_rowBytes + 7) / 8),
      m_jobWords((size_t(plan.head.rowBytes) + 7) / 8),
      m_usedBytes(std::min(JobRowBytes(), size_t((uint64_t(header.width) * m_jobBits + 7) / 8))),
      m_lastKeep(uint8_t(0xFF << (8 - LastByteBits(uint64_t(header.width) * m_jobBits)))),
      m_widen(WidenTable(dropLevel)),
      m_nibbles(WidenNibbles(dropLevel)),
      m_maskedEqual(MaskedRowEqualAt(platform::ActiveLevel())),
      m_widenedEqual(WidenedRowEqualAt(platform::ActiveLevel())),
      m_addByteLevels(AddByteLevelsAt(platform::ActiveLevel())) {
    if (!m_file.OpenRead(jobPath))
        throw HostError(kExitInput, jobPath + ": cannot read the job for the coverage report");
    const uint64_t need = JobCompleteSize(header);
    if (m_file.Size() < 0 || uint64_t(m_file.Size()) < need)
        throw HostError(kExitInput, jobPath + ": shorter than its header says");
    if (!m_view.Map(m_file, 0, size_t(need)))
        throw HostError(kExitInput, jobPath + ": cannot map the job for the coverage report");
    m_job = m_view.Data() + JobHeaderSize(header);
    m_maskRows = MaskRows();
    if (previews) m_grid = std::make_unique<Grid>(header, m_channels, m_jobBits, JobRowBytes());
}

Coverage::~Coverage() = default;

// Per band row, the job pixels its pass mask keeps, the 64-pixel mask line
// repeated over the job's row; without masks every pixel.
std::vector<uint64_t> Coverage::MaskRows() const {
    std::vector<uint64_t> rows(size_t(m_plan.band) * m_jobWords, ~uint64_t{0});
    for (int r = 0; r < m_plan.band; ++r) {
        uint64_t* row = &rows[size_t(r) * m_jobWords];
        if (m_masks) {
            uint8_t* out = reinterpret_cast<uint8_t*>(row);
            const uint8_t* line = &m_masks->a[size_t(r % m_masks->lines) * size_t(m_masks->lineBytes)];
            for (size_t i = 0; i < m_jobWords * 8; ++i) out[i] = line[i % size_t(m_masks->lineBytes)];
        }
        // Nothing past the width: the job's row padding is never expected.
        ClipToWidth(row, m_jobWords, uint64_t(m_header.width) * m_jobBits);
    }
    return rows;
}

// Whether a decoded row equals the job's row through its mask row, word by
// word without building the expected row (the common case: a correct pass).
bool Coverage::RowMatches(const uint8_t* fired, uint32_t line, uint32_t c, const uint8_t* mask) const {
    const uint8_t* src = m_job + (uint64_t(line) * m_header.colorplanes + c) * m_header.linebytes;
    const size_t jobBytes = JobRowBytes();
    if (!m_plan.head.expand) {
        const size_t both = std::min(m_rowBytes, jobBytes);
        return m_maskedEqual(fired, src, mask, both) && CountBits(fired + both, m_rowBytes - both) == 0;
    }
    // A 1-bit job on 2-bit heads: a job byte gives two head bytes.
    const size_t both = std::min(jobBytes, m_rowBytes / 2);
    if (!m_widenedEqual(fired, src, mask, both, m_nibbles)) return false;
    for (size_t i = both; 2 * i < m_rowBytes; ++i) {
        const uint16_t e = i < jobBytes ? m_widen[src[i] & mask[i]] : 0;
        if (fired[2 * i] != uint8_t(e) || (2 * i + 1 < m_rowBytes && fired[2 * i + 1] != uint8_t(e >> 8))) return false;
    }
    return true;
}

// What channel c of a job line gives the heads through `mask`, at the
// head's depth, within the job's width.
void Coverage::ExpectedRow(uint32_t line, uint32_t c, const uint64_t* mask, uint64_t* expected) const {
    const uint8_t* src = m_job + (uint64_t(line) * m_header.colorplanes + c) * m_header.linebytes;
    const size_t jobBytes = std::min<size_t>(m_header.linebytes, m_jobWords * 8);
    if (!m_plan.head.expand) {
        LoadRow(src, std::min(jobBytes, m_rowBytes), expected, m_words);
        for (size_t w = 0; w < m_words; ++w) expected[w] &= mask[w];
    } else {
        uint16_t* out = reinterpret_cast<uint16_t*>(expected);
        const uint8_t* keep = reinterpret_cast<const uint8_t*>(mask);
        std::memset(expected, 0, m_words * 8);
        const size_t count = std::min(jobBytes, m_words * 4);
        for (size_t i = 0; i < count; ++i) out[i] = m_widen[src[i] & keep[i]];
    }
    ClipToWidth(expected, m_words, uint64_t(m_header.width) * m_headBits);
}

void Coverage::CheckPass(int k, const uint8_t* dots, const uint8_t* stream, size_t streamBytes) {
    const size_t dotBytes = size_t(m_channels) * size_t(m_plan.band) * m_rowBytes;
    const uint64_t sent = CountBits(stream, streamBytes), placed = CountBits(dots, dotBytes);
    if (sent != placed) NoteBeside(k, sent, placed);
    std::vector<uint64_t> fired(m_words), expected(m_words);
    Tally tally;
    const int64_t firstLine = m_plan.FirstLine(k);
    for (uint32_t c = 0; c < m_channels; ++c)
        for (int r = 0; r < m_plan.band; ++r) {
            const int64_t line = firstLine + r;
            const uint8_t* row = dots + (size_t(c) * size_t(m_plan.band) + size_t(r)) * m_rowBytes;
            const uint64_t* mask = &m_maskRows[size_t(r) * m_jobWords];
            const bool inside = line >= 0 && line < int64_t(m_header.height);
            if (inside ? RowMatches(row, uint32_t(line), c, reinterpret_cast<const uint8_t*>(mask))
                       : CountBits(row, m_rowBytes) == 0)
                continue;
            LoadRow(row, m_rowBytes, fired.data(), m_words);
            if (inside) ExpectedRow(uint32_t(line), c, mask, expected.data());
            else std::fill(expected.begin(), expected.end(), 0);
            Differences(k, c, r, fired.data(), expected.data(), tally);
        }
    ScanLastLines(k);
    m_multiple += tally.multiple;
    m_never += tally.never;
    m_wrongSize += tally.wrongSize;
    m_stray += tally.stray;
}

// The job's dots, and its ink per preview cell, of the lines that pass k
// is the last to cover: every line is taken once, by the pass that reads
// it last, while it is still in the cache from the pass's check. The rows
// of a cell row are summed per byte, then spread over the cells on this
// thread, and the cells added to the shared picture at once.
void Coverage::ScanLastLines(int k) {
    const int64_t first = std::max<int64_t>(0, m_plan.FirstLine(k));
    const int64_t next = k + 1 < m_plan.passes ? m_plan.FirstLine(k + 1) : int64_t(m_header.height);
    const int64_t end = std::min<int64_t>({next, m_plan.FirstLine(k) + m_plan.band, int64_t(m_header.height)});
    if (first >= end || m_usedBytes == 0) return;
    const size_t used = m_usedBytes;
    std::vector<uint32_t> all, head, cells;
    std::vector<uint8_t> narrowRow;
    int64_t cellRow = -1;
    const auto addCellRow = [&] {
        if (cellRow < 0) return;
        Grid& g = *m_grid;
        if (!g.cells.narrow)
            for (uint32_t c = 0; c < m_channels; ++c)
                SpreadByteLevels(&all[c * used], &head[c * used], used, g.cells, &cells[c], m_channels);
        uint32_t* shared = &g.job[size_t(cellRow) * g.width * m_channels];
        // Only a cell row that other passes scan lines of is shared.
        const int64_t top = cellRow * int64_t(g.scale);
        const int64_t bottom = std::min<int64_t>(top + g.scale, int64_t(m_header.height));
        if (top >= first && bottom <= end) {
            for (size_t i = 0; i < cells.size(); ++i) shared[i] += cells[i];
            return;
        }
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i]) std::atomic_ref<uint32_t>(shared[i]).fetch_add(cells[i], std::memory_order_relaxed);
    };
    uint64_t dots = 0;
    for (int64_t y = first; y < end; ++y) {
        const bool drawn = m_grid && (uint64_t(y) % m_grid->scale) % m_grid->sample == 0;
        if (drawn && int64_t(uint64_t(y) / m_grid->scale) != cellRow) {
            addCellRow();
            cellRow = int64_t(uint64_t(y) / m_grid->scale);
            cells.assign(size_t(m_grid->width) * m_channels, 0);
            all.assign(used * m_channels, 0);
            head.assign(used * m_channels, 0);
        }
        for (uint32_t c = 0; c < m_channels; ++c) {
            const uint8_t* src = m_job + (uint64_t(y) * m_header.colorplanes + c) * m_header.linebytes;
            const uint8_t last = src[used - 1] & m_lastKeep;
            dots += CountDrops(src, used - 1, m_jobBits) + CountDrops(&last, 1, m_jobBits);
            if (!drawn) continue;
            // A row taken stands for the rows up to the next one taken.
            const uint32_t weight = std::min(m_grid->sample, m_grid->scale - uint32_t(uint64_t(y) % m_grid->scale));
            if (!m_grid->cells.narrow) {
                m_addByteLevels(src, m_grid->cells.head.data(), used, m_lastKeep, m_grid->nibbles, weight,
                                &all[c * used], &head[c * used]);
                continue;
            }
            narrowRow.assign(src, src + used);
            narrowRow.back() = last;
            AddLevels(narrowRow.data(), used, m_grid->sums, m_grid->cells, &cells[c], m_channels, weight);
        }
    }
    addCellRow();
    m_jobDots += dots;
}

// The report names the first places in job order, whichever thread finds
// them first: the notes keep the smallest keys seen (m_notes held).
bool Coverage::Noting(uint64_t key) const {
    if (m_places.size() < kNotesKept) return true;
    return key < std::max_element(m_places.begin(), m_places.end())->first;
}

void Coverage::Keep(uint64_t key, std::string text) {
    if (m_places.size() < kNotesKept) {
        m_places.emplace_back(key, std::move(text));
        return;
    }
    *std::max_element(m_places.begin(), m_places.end()) = {key, std::move(text)};
}

// Bits of the stream of pass k that no dot accounts for: dots fired beside
// the job, or a stream that carries dots twice.
void Coverage::NoteBeside(int k, uint64_t sent, uint64_t placed) {
    const uint64_t beside = sent > placed ? sent - placed : placed - sent;
    m_stray += beside;
    std::lock_guard<std::mutex> hold(m_notes);
    const uint64_t key = PlaceKey(m_plan.FirstLine(k), 0, 0);
    if (!Noting(key)) return;
    Keep(key, "pass " + std::to_string(k) + ": the stream carries " + Thousands(sent) + " bits, its dots " +
                  Thousands(placed) + ": " + Thousands(beside) +
                  (sent > placed ? " fired beside the job's rows and nozzle lines" : " carried twice"));
}

// Counts and notes the dots of a row that differ from what its pass should
// fire; a dot fired against the plan counts as more than once where the job
// has ink (the pass its mask gives it fires it too) and as outside the
// job's dots where it has none.
void Coverage::Differences(int k, uint32_t c, int r, const uint64_t* fired, const uint64_t* expected, Tally& tally) {
    const int64_t line = m_plan.FirstLine(k) + r;
    const bool inside = line >= 0 && line < int64_t(m_header.height);
    std::vector<uint64_t> ink(m_words, 0);
    if (inside) {
        const std::vector<uint64_t> all(m_jobWords, ~uint64_t{0});
        ExpectedRow(uint32_t(line), c, all.data(), ink.data());
    }
    for (size_t w = 0; w < m_words; ++w) {
        const uint64_t f = fired[w], e = expected[w];
        if (f == e) continue;
        const uint64_t pf = Presence(f, m_headBits), pe = Presence(e, m_headBits), pi = Presence(ink[w], m_headBits);
        const uint64_t never = pe & ~pf, extra = pf & ~pe, wrongSize = pe & pf & Presence(f ^ e, m_headBits);
        const uint64_t more = extra & pi, stray = extra & ~pi;
        tally.never += uint64_t(std::popcount(never));
        tally.multiple += uint64_t(std::popcount(more));
        tally.wrongSize += uint64_t(std::popcount(wrongSize));
        tally.stray += uint64_t(std::popcount(stray));
        std::lock_guard<std::mutex> hold(m_notes);
        for (const auto& [mask, kind, flag] :
             {std::tuple{never, "never fired", kNever},
              std::tuple{more, "fired more than once (its pass mask gives it to another pass)", kMore},
              std::tuple{stray, "fired where the job has no dot", kMore},
              std::tuple{wrongSize, "fired at another drop size", kWrongSize}}) {
            for (uint64_t left = mask; left != 0;) {
                const uint32_t bit = FirstBit(left);
                left &= ~BitAt(bit);
                const uint32_t column = uint32_t((uint64_t(w) * 64 + bit) / m_headBits);
                if (m_grid && inside) {
                    // The cell's fired ink moves by a full drop.
                    const size_t cell = m_grid->Cell(line, column);
                    const int64_t sign = flag == kNever ? -3 : flag == kMore && (stray & BitAt(bit)) ? 3 : 0;
                    m_grid->delta[cell * m_grid->channels + c] += sign;
                    m_grid->flags[cell] |= flag;
                }
                const uint64_t key = PlaceKey(line, c, column);
                if (!Noting(key)) continue;
                Keep(key, "pass " + std::to_string(k) + ", nozzle line " + std::to_string(r) + ", channel " +
                              std::to_string(c) + ", column " + std::to_string(column) + " (job line " +
                              std::to_string(line) + (inside ? "" : ", outside the job") + "): " + kind);
            }
        }
    }
}

namespace {

std::vector<uint8_t> ColourPicture(const Coverage::Grid& g, bool fired) {
    std::vector<uint8_t> rgb(size_t(g.width) * g.height * 3);
    const float full = 3.0f * float(g.scale) * float(g.scale);
    // Per channel the share of each colour a full cell takes away.
    std::vector<std::array<float, 3>> ink(g.channels);
    for (uint32_t p = 0; p < g.channels; ++p)
        for (int k = 0; k < 3; ++k) ink[p][size_t(k)] = (p < 4 ? kInk[p][k] : 128) / 255.0f * 0.9f;
    // The share of a cell its summed drop sizes cover, per whole level (the
    // sums are whole numbers, far below float's exact range).
    const int64_t fullLevel = 3 * int64_t(g.scale) * int64_t(g.scale);
    std::vector<float> covers(size_t(fullLevel) + 1);
    for (int64_t level = 0; level <= fullLevel; ++level) covers[size_t(level)] = std::min(float(level) / full, 1.0f);
    for (size_t i = 0; i < size_t(g.width) * g.height; ++i) {
        float c[3] = {255, 255, 255};
        for (uint32_t p = 0; p < g.channels; ++p) {
            const size_t at = i * g.channels + p;
            const int64_t level = int64_t(g.job[at]) + (fired ? g.delta[at] : 0);
            if (level <= 0) continue;
            const float cover = covers[size_t(std::min(level, fullLevel))];
            for (int k = 0; k < 3; ++k) c[k] *= 1.0f - cover * ink[p][size_t(k)];
        }
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = uint8_t(c[k]);
    }
    return rgb;
}

void WriteJobPicture(const Coverage::Grid& g, const PreviewPaths& paths) {
    if (!paths.job.empty()) WritePng(paths.job, int(g.width), int(g.height), 3, ColourPicture(g, false));
}

void WriteCompositePicture(const Coverage::Grid& g, const PreviewPaths& paths) {
    if (!paths.composite.empty()) WritePng(paths.composite, int(g.width), int(g.height), 3, ColourPicture(g, true));
}

void WriteMapPicture(const Coverage::Grid& g, const PreviewPaths& paths) {
    if (!paths.map.empty()) {
        // A cell with the job's ink shows as printed unless a fault marked it.
        std::vector<uint8_t> rgb(g.flags.size() * 3);
        for (size_t i = 0; i < g.flags.size(); ++i) {
            uint8_t flags = g.flags[i];
            for (uint32_t c = 0; c < g.channels; ++c)
                if (g.job[i * g.channels + c]) flags |= kOnce;
            std::memcpy(&rgb[i * 3], kStateColour[StateIndex(flags)], 3);
        }
        WritePng(paths.map, int(g.width), int(g.height), 3, rgb);
    }
}

void WriteHeadsPicture(const Coverage::Grid& g, const PreviewPaths& paths) {
    if (!paths.heads.empty()) {
        // One strip per channel, a white line between them.
        const uint32_t strip = g.height + 1;
        std::vector<uint8_t> grey(size_t(g.width) * strip * g.channels, 255);
        const double full = 3.0 * g.scale * g.scale;
        // The shade of every whole level from none to a full cell.
        const int64_t fullLevel = 3 * int64_t(g.scale) * int64_t(g.scale);
        std::vector<uint8_t> shades(size_t(fullLevel) + 1);
        for (int64_t level = 0; level <= fullLevel; ++level)
            shades[size_t(level)] = uint8_t(255 - 255 * std::clamp(double(level) / full, 0.0, 1.0));
        for (uint32_t c = 0; c < g.channels; ++c)
            for (size_t i = 0; i < size_t(g.width) * g.height; ++i) {
                const int64_t level = int64_t(g.job[i * g.channels + c]) + g.delta[i * g.channels + c];
                grey[size_t(c) * strip * g.width + i] = shades[size_t(std::clamp<int64_t>(level, 0, fullLevel))];
            }
        WritePng(paths.heads, int(g.width), int(strip * g.channels), 1, grey);
    }
}

// The four pictures are drawn and encoded on up to `threads` threads.
void WritePreviewFiles(const Coverage::Grid& g, const PreviewPaths& paths, int threads) {
    using Writer = void (*)(const Coverage::Grid&, const PreviewPaths&);
    static constexpr Writer kWriters[] = {WriteJobPicture, WriteCompositePicture, WriteMapPicture, WriteHeadsPicture};
    std::atomic<size_t> next{0};
    RunOnThreads(std::min<int>(threads, int(std::size(kWriters))), [&] {
        for (size_t i; (i = next.fetch_add(1)) < std::size(kWriters);) kWriters[i](g, paths);
    });
}

}  // namespace

CoverageReport Coverage::Finish(const PreviewPaths& paths, int threads) {
    CoverageReport report;
    report.everyPass = !m_masks && m_plan.band != m_plan.feed;
    report.dots = m_jobDots;
    report.multiple = m_multiple;
    report.never = m_never;
    report.wrongSize = m_wrongSize;
    report.stray = m_stray;
    const uint64_t wrong = report.never + report.wrongSize + report.multiple;
    report.once = report.dots > wrong ? report.dots - wrong : 0;
    std::sort(m_places.begin(), m_places.end());
    for (size_t i = 0; i < m_places.size() && i < kMaxPlaces; ++i) report.where.push_back(m_places[i].second);
    if (m_grid) WritePreviewFiles(*m_grid, paths, threads);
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
    const RowCells cells(used, bits, scale, w);
    std::vector<uint32_t> levels(size_t(w) * h, 0);
    for (uint32_t r = 0; r < rows; ++r)
        AddLevels(pass + size_t(r) * rowBytes, used, sums, cells, &levels[size_t(r / scale) * w], 1);
    std::vector<uint8_t> grey(levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
        grey[i] = uint8_t(255 - 255 * std::min<uint32_t>(levels[i], 3 * scale * scale) / (3 * scale * scale));
    WritePng(path, int(w), int(h), 1, grey);
}

}  // namespace host
