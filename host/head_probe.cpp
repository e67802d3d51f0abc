/*
 * Sends one pass of seeded random dots through the library's head rotation and copy, then decodes
 * the stream with VirtualPrinter to see whether every dot comes back. PassBuffers, built from the
 * plan, hold the channel source rows, both descriptors and the stream. ProbeHeadData fills the
 * sources, runs rotation then copy, checks the stream length and compares the decoded rows byte by
 * byte. Each failure throws a HostError carrying the profile's head keys and the described layout.
 */
#include "host/head_probe.h"

#include <cstring>
#include <random>

#include "host/cli.h"
#include "host/pass_buffers.h"
#include "host/virtual_printer.h"

namespace host {
namespace {

// The keys that choose the head data, as a profile writes them.
std::string HeadKeys(const PrinterProfile& p) {
    // The buffer holds the fixed text with ten printed integers; snprintf truncates anything
    // longer.
    char text[256];
    std::snprintf(text, sizeof text,
                  "[record] headkind = 0x%X, [rotate] unit288 = %d, direction = %d, reverse = %d, bitoffset = %d, "
                  "extraoffset = %d, [copy] linemode = %d, paired = %d, arrangement = %d, keeporder = %d",
                  unsigned(p.record.headkind), p.rotate.unit288, p.rotate.direction, p.rotate.reverse,
                  p.rotate.bitoffset, p.rotate.extraoffset, p.copy.linemode, p.copy.paired, p.copy.arrangement,
                  p.copy.keeporder);
    return text;
}

// Random rows of `bytes` bytes whose pixels past the width are clear, as
// the pass read leaves them.
void FillRows(uint8_t* rows, size_t count, size_t bytes, uint64_t usedBits, std::mt19937_64& random) {
    for (size_t r = 0; r < count; ++r) {
        uint8_t* row = rows + r * bytes;
        for (size_t i = 0; i < bytes; ++i) {
            const uint64_t first = uint64_t(i) * 8;
            // keep masks the bits of this byte that lie inside usedBits, first pixel highest: with
            // usedBits 20, bytes 0 and 1 keep 0xFF, byte 2 keeps 0xF0 and later bytes keep 0.
            const uint8_t keep = first >= usedBits       ? 0
                                 : usedBits - first >= 8 ? 0xFF
                                                         : uint8_t(0xFF << (8 - (usedBits - first)));
            row[i] = uint8_t(random()) & keep;
        }
    }
}

}  // namespace

void ProbeHeadData(CCoreModuleVirtual* core, const PrinterProfile& p, const PassPlan& plan, const std::string& job) {
    const HeadLayout& h = plan.head;
    const std::string where = p.source + ": " + HeadKeys(p) + "; " + job + " is " + std::to_string(h.width) +
                              " pixels wide (" + DescribeHeadLayout(h) + ")";
    PassBuffers b(plan, p);
    // A fixed seed gives the same dots on every run, so a refusal reproduces.
    std::mt19937_64 random(0x5EEDu);
    const size_t rowBytes = size_t(h.headRowBytes);
    for (uint32_t c = 0; c < h.channels; ++c)
        FillRows(b.m_sources[c], size_t(plan.band), rowBytes, uint64_t(h.width) * h.headBits, random);
    if (!core->RotateHeadData(&b.m_rotate, 0, 0))
        throw HostError(kExitProfile, where + ": the library refuses the head rotation of this profile");
    // The copy runs second, as pass 0.
    b.m_copy.passnumber = 0;
    if (!core->CopyHeadData(&b.m_copy))
        throw HostError(kExitProfile, where + ": the library refuses the head data copy of this profile");

    VirtualPrinter printer(b.m_rotate, b.m_copy);
    // A length mismatch is reported as a host failure rather than a profile refusal, and is
    // checked before Decode reads the stream.
    if (printer.StreamBytes() != b.m_stream.size())
        throw HostError(kExitFailed, where + ": the virtual printer reads " + std::to_string(printer.StreamBytes()) +
                                         " bytes a pass where the stream has " + std::to_string(b.m_stream.size()));
    std::vector<uint8_t> dots(printer.DotsBytes());
    printer.Decode(b.m_stream.data(), dots.data());
    for (uint32_t c = 0; c < h.channels; ++c)
        for (int r = 0; r < plan.band; ++r) {
            const uint8_t* sent = b.m_sources[c] + size_t(r) * rowBytes;
            // Decoded dots are channel-major: row r of channel c starts after c * band + r rows of
            // rowBytes.
            const uint8_t* fired = dots.data() + (size_t(c) * size_t(plan.band) + size_t(r)) * rowBytes;
            for (size_t i = 0; i < rowBytes; ++i) {
                if (sent[i] == fired[i]) continue;
                const uint8_t diff = sent[i] ^ fired[i];
                // diff is nonzero here; shifting it into the top byte makes clz count from its
                // most significant bit, e.g. 0x10 gives 3. The column is then (byte * 8 + bit) /
                // headBits: byte 5, bit 3 at 2 bits is column 21.
                const int bit = __builtin_clz(uint32_t(diff) << 24);
                const size_t column = (i * 8 + size_t(bit)) / h.headBits;
                throw HostError(kExitProfile, where +
                                                  ": the heads would not fire the dots of this profile as given "
                                                  "(first at channel " +
                                                  std::to_string(c) + ", nozzle line " + std::to_string(r) +
                                                  ", column " + std::to_string(column) + ")");
            }
        }
}

}  // namespace host
