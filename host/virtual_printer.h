// The virtual printer: reads one pass of a head stream as the print heads
// receive it and gives back the dots they fire. It undoes the copy and
// interleave, then the rotation, that the host's descriptors select. It is
// written from the stream layout alone and shares no code with the library
// that writes the stream, so that it checks that library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/byte_columns.h"
#include "host/word_rows.h"
#include "platform/simd_level.h"
#include "quorvel/head_copy_param.h"
#include "quorvel/head_rotate_param.h"

namespace host {

class VirtualPrinter {
public:
    // Reads the geometry from the descriptors (their buffer pointers are not
    // used; the per-channel offset table is read when given). Throws
    // HostError(kExitFailed) naming the field for a descriptor it cannot undo:
    // column steps, half mode, line offsets, group sizes, first lines, group
    // factors and channel factors other than the host's, and geometries whose
    // bits or reads leave the lines and planes they belong to.
    // Its kernels are those of `level` (tests compare every level the
    // processor runs with the plain one).
    VirtualPrinter(const HeadRotateParam& rotate, const HeadCopyParam& copy,
                   platform::SimdLevel level = platform::ActiveLevel());

    // Bytes of one pass that the copy writes (the descriptor's buffer may be
    // longer; the rest of it stays zero).
    size_t StreamBytes() const { return m_streamBytes; }
    // Bits per pixel the heads fire: 2 (plane split, 2-bit byte columns) or 1.
    int Bits() const { return m_bits; }
    int Channels() const { return m_channels; }
    int Rows() const { return m_rows; }
    int Width() const { return m_width; }
    // Packed bytes of one nozzle row at Bits().
    size_t RowBytes() const { return m_rowBytes; }
    size_t DotsBytes() const { return size_t(m_channels) * size_t(m_rows) * m_rowBytes; }

    // Decodes one pass: `stream` holds StreamBytes() bytes; `dots` receives
    // Channels() x Rows() rows of RowBytes() bytes, channel after channel,
    // row r being nozzle row r of the pass, packed as the rotation's source
    // planes are (first pixel in the high bits). Pixels that no part of the
    // stream carries, and the bits after Width(), are 0. Keeps scratch in the
    // object: one VirtualPrinter per thread.
    void Decode(const uint8_t* stream, uint8_t* dots);

    // Undoes the copy alone: Area() then holds the rotation's output as the
    // stream carries it, plane k of the copy at k x planelines lines of the
    // copy's line size; AreaBytes() bytes, bytes the stream does not carry 0.
    void UndoCopy(const uint8_t* stream);
    const uint8_t* Area() const;
    size_t AreaBytes() const { return m_area.size() - size_t(2 * m_guard); }

private:
    enum class Rotation { kPlaneSplitLow, kPlaneSplitHigh, kMirrored, kByteColumns };
    enum class Copy { kColumnPairs, kBitPairs, kColumnGroups, kLineBlocks, kBlocks512 };

    // Where a member puts column i (bit members) or source byte l (byte
    // columns) of channel j: line first + step x i, or no line at all.
    struct ChannelLines {
        int64_t first = 0;
        int64_t step = 1;
    };

    void ReadRotation(const HeadRotateParam& r);
    void ReadCopy(const HeadCopyParam& c);
    void PlaceBits(const HeadRotateParam& r);
    void PlaceByteColumns(const HeadRotateParam& r);
    void SizeArea();
    void MarkLinesRead();

    void UndoColumnPairs(const uint8_t* stream, const std::vector<uint8_t*>& slots, int bytes, size_t lineStride,
                         bool byteInterleave) const;
    void UndoBitPairs(const uint8_t* stream);
    void UndoRotation(uint8_t* dots) const;
    void UndoBitsOfChannel(int j, uint8_t* dots) const;
    // The vector kernels (x86-64): 256 columns at a time through a table
    // of 32 bytes per bit position of the window.
    static constexpr int kWideColumns = 256;
    static constexpr size_t kWideEntryBytes = 32;
    void UndoBitsWide(int j, uint8_t* dots) const;
    void TransposeWindowsAvx2(int j, int64_t first, const uint8_t* zeros, uint8_t* bits) const;
    void TransposeWindowsAvx512(int j, int64_t first, const uint8_t* zeros, uint8_t* bits) const;
    void EmitRowsAvx2(const uint8_t* bits, int64_t first, uint8_t* dots) const;
    const uint8_t* ColumnWindow(int j, int64_t column, const uint8_t* zeros) const;
    void ColumnWindows(int j, int64_t column, const uint8_t* zeros, const uint8_t* windows[32]) const;
    void UndoByteColumnsOfChannel(int j, uint8_t* dots) const;
    const uint8_t* LineAt(int j, int64_t line) const;

    // Rotation geometry.
    Rotation m_rotation = Rotation::kPlaneSplitLow;
    int m_bits = 2;
    int m_channels = 0;  // channels of the descriptor (rows of the result)
    int m_rotated = 0;   // channels the rotation fills (the channel limit)
    int m_rows = 0;
    int m_width = 0;
    size_t m_rowBytes = 0;
    int64_t m_lineBytes = 0;            // rotated line
    int64_t m_areaLines = 0;            // rotation area per channel
    std::vector<ChannelLines> m_lines;  // per channel
    // Bit members: the bytes [m_window, m_window + m_windowBytes) around a
    // column's line hold its bits; m_high[s] / m_low[s] index a row's bit in
    // that window as 8 x byte + bit value exponent; a row no bit carries
    // indexes the zero byte after the transposed window.
    int64_t m_window = 0;
    int64_t m_windowBytes = 0;
    std::vector<int> m_high, m_low;
    enum class BitsKernel { kPortable, kAvx2, kAvx512Gfni };
    BitsKernel m_bitsKernel = BitsKernel::kPortable;
    SplitWordRowsFn m_splitRows = SplitWordRowsPortable;            // the column-pair layout's kernel
    ByteColumnsToRowsFn m_byteColumns = ByteColumnsToRowsPortable;  // the byte columns' kernel
    int m_carriedBytes = 0;                                         // byte columns: source bytes per row carried

    // Copy geometry.
    Copy m_copy = Copy::kColumnPairs;
    int m_planes = 0;  // n
    bool m_paired = false;
    bool m_byteInterleave = false;  // paired column pairs in the 0x3000 order
    int m_planeBytes = 0;           // bytes taken from a plane line
    int64_t m_planeLine = 0;        // L, plane line size as the copy reads it
    int64_t m_planeLines = 0;
    int64_t m_copyLines = 0;
    std::vector<int> m_order;          // stream slot -> plane
    std::vector<uint8_t> m_linesRead;  // per plane line: read by the rotation (empty: all)
    size_t m_streamBytes = 0;

    // The rotation area as the copy read it, with zero guards around it;
    // bytes the stream does not carry stay zero from construction on.
    std::vector<uint8_t> m_area;
    int64_t m_guard = 0;
    std::vector<uint8_t> m_merged;  // bit-interleaved members: the 16 merged planes
};

}  // namespace host
