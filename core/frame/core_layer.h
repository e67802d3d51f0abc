// CQuorvelCoreLayer: the one implementation of the 65-slot interface. It owns
// the parameter record copy, the job reader and the template set, and each
// slot forwards to one of them or to a head-data operation.
//
// The slots are defined in one file per subsystem: core_layer.cpp (frame and
// job reader), slots_templates.cpp, slots_passdata.cpp and
// slots_headorder.cpp.
#pragma once

#include "headdata/copy_state.h"
#include "quorvel/core_module.h"
#include "reader/job_reader.h"
#include "templates/template_set.h"

namespace quorvel {

// The exports create it with nothrow new and delete it through a cast to this type, so the
// concrete destructor runs and tears down the template set, the reader and the record copy, in
// that order.
class CQuorvelCoreLayer final : public CCoreModuleVirtual {
public:
    CQuorvelCoreLayer();

    // The Reserved slots keep their places in the interface; their definitions return 0 or do
    // nothing.
    int Reserved0() override;
    int Reserved1() override;
    int Reserved2() override;
    int Reserved3() override;
    void Reserved4(int, int, int, int) override;
    int Reserved5() override;
    // Passed unchanged to the job reader; the host's destination buffer and channel offsets are
    // not checked at this level.
    int ReadPass(uint8_t* dst, int firstCounter, int firstRow, int endRow, int planeRows,
                 const uint32_t* channelOffsets, int lineShift, int rowWidth) override;
    void SetLogQueue(QuorvelLogQueue* queue) override;
    int OpenJob(const char* path) override;
    void CloseJob() override;
    void SetCopyLines(int lines) override;
    int GetJobDataSize(uint64_t* readable) override;
    int SetJobHeader(const JobHeader* header) override;
    void ReleaseSections(int line) override;
    void SetTotalSizeKnown() override;
    int SetTempDirectory(const char* dir) override;
    void SetPassIndex(int pass) override;
    uint8_t* AllocRowBuffer(int bytes) override;
    void SetGrowingFile(int flag) override;
    void Reserved19(int) override;
    int GetCompletedCopies() override;
    // Copies the host's record into m_param under the fault guard, then points the reader and the
    // template set at m_param and returns this. A null or unreadable record keeps the previous
    // copy but still rewires both parts.
    CCoreModuleVirtual* SetCoreDataParam(const CoreDataParam* param) override;
    int GetTemplateDataByMode(uint8_t* dstA, uint8_t* dstB, uint8_t mode, int dstLines) override;
    uint8_t* GetTemplateData(uint8_t* dstA, uint8_t* dstB, int width, int expanded) override;
    int FreeTemplateData() override;
    int FreeFogTData() override;
    int FreeSysDataBuffers() override;
    uint8_t* GetFogTDataA() override;
    uint8_t* GetFogTDataB() override;
    uint8_t* GetSysDataBuffer0() override;
    uint8_t* GetSysDataBuffer1() override;
    uint8_t* GetSysDataBuffer2() override;
    int LoadBandData(uint8_t* dst, int lines) override;
    int LoadMidData(uint8_t* dst, int wanted, int total, uint8_t index, uint16_t mode) override;
    int LoadWaveTemplate() override;
    int BuildFogTemplateByKind(int) override;
    int BuildFogTemplate(uint16_t divisor, uint8_t mode) override;
    int LoadThreadTemplate(int set) override;
    int BuildFogTemplateByWidth(uint16_t divisor) override;
    int BuildFogTTemplate(int, uint8_t mode) override;
    int BuildFogLineTemplate(uint16_t lines, int expanded) override;
    void SetThreadMaskEnable(uint8_t enable) override;
    void SetTemplateFlagA(uint8_t flag) override;
    void SetWaveTemplateClass(int waveClass) override;
    void SetTemplateFlagB(uint8_t flag) override;
    // These geometry getters feed the strip mask slots, so those slots follow whatever template
    // was loaded last.
    int GetTemplateLineBytes() override;
    uint16_t GetTemplateHeight() override;
    int GetTemplateLines() override;
    int GetTemplateWidth() override;
    // The unnamed int parameters exist only for the interface's layout and are not used; this slot
    // applies the strips with phase 0 and no second half.
    int ApplyThreadMask(const uint8_t* maskA, const uint8_t* maskB, uint8_t* band, int bandLines, int lineBytes,
                        int lineStep, int, int lineOffset, int half, int applyA, int applyB) override;
    int ApplyThreadMaskOffset(const uint8_t* maskA, const uint8_t* maskB, uint8_t* band, int bandLines, int lineBytes,
                              int lineStep, int, int lineOffset, int half, int applyA, int applyB,
                              int secondHalf) override;
    // ApplyThreadMaskShifted2 forwards here with the same arguments, so the two slots behave
    // alike.
    int ApplyThreadMaskShifted(const uint8_t* maskA, const uint8_t* maskB, int phase, uint8_t* band, int bandLines,
                               int lineBytes, int lineStep, int, int lineOffset, int half, int applyA,
                               int applyB) override;
    int ApplyThreadMaskShifted2(const uint8_t* maskA, const uint8_t* maskB, int phase, uint8_t* band, int bandLines,
                                int lineBytes, int lineStep, int, int lineOffset, int half, int applyA,
                                int applyB) override;
    // Only fog, blocks, data, lines and lineBytes reach the kernel; the record and template
    // geometry are not consulted.
    int ApplyFogMask(const uint8_t* fog, int blocks, int, uint8_t* data, int lines, int lineBytes, int, int) override;
    int ApplyPassMaskRows(const uint8_t* maskA, const uint8_t* maskB, int maskWidth, int, int maskLines,
                          int maskLineBytes, uint8_t* band, int bandLines, int lineBytes, int lineStep, int,
                          int startOffset, int, int applyA, int applyB) override;
    int ApplyPassMaskRows2(const uint8_t* maskA, const uint8_t* maskB, int maskWidth, int, int maskLines,
                           int maskLineBytes, uint8_t* band, int bandLines, int lineBytes, int lineStep, int,
                           int startOffset, int, int applyA, int applyB) override;
    // Takes maskLines and maskLineBytes before maskWidth; the definition reorders them before
    // forwarding to ApplyPassMaskRows.
    int ApplyPassMaskRowsAlt(const uint8_t* maskA, const uint8_t* maskB, int maskLines, int maskLineBytes,
                             int maskWidth, int, uint8_t* band, int bandLines, int lineBytes, int lineStep, int,
                             int startOffset, int, int applyA, int applyB) override;
    int ComposeStripeColumns(const uint8_t* src, int width, int blockLines, uint8_t* dst, int blocks, int stripeCount,
                             const int16_t* stripeStart, int sides, int stripeWidth, int margin, int passIndex,
                             int lastPass) override;
    int ExpandTo2Bit(uint8_t level, int blocks, const uint8_t* src, uint8_t* dst, int lines, int width) override;
    int BuildFeatherMaskPair(uint8_t* mask, uint8_t* inverse, int lines, int lineBytes, double ratio) override;
    int ShiftPassLines(uint8_t* planes, int planeLines, int lineBytes, int planeLimit, int planeCount, int tailPlanes,
                       int firstPlane, int passIndex) override;
    // Keeps desc in m_pRotateState, then rotates under a fault guard; a fault or null desc returns
    // 0, and the two trailing ints are unused.
    int RotateHeadData(HeadRotateParam* desc, int, int) override;
    int SplitColorData(const uint8_t* src, uint8_t** parts, uint8_t** out, int lineBytes, int forward,
                       const uint16_t* partRows, int columns, int colors, int passIndex, int dumpWidth, int pairMode,
                       int alternate, int alternateAlso, int planeMode) override;
    // Copies the path into a 4096-byte local buffer under the fault guard first, so an unreadable
    // path returns kBitmapFault before any file work.
    int SaveDebugBitmap(const char* path, const uint8_t* data, int width, int rows, int bits, int packing) override;
    // Rebuilds m_copyState from m_param.shiftenable, desc->paired and desc inside the guard, then
    // copies; null desc returns 0.
    int CopyHeadData(HeadCopyParam* desc) override;

    // For tests of the wiring: the parts the slots reach.
    const CoreDataParam& Param() const { return m_param; }
    JobReader& Reader() { return m_reader; }
    TemplateSet& Templates() { return m_templates; }

private:
    // Zeroed until a readable record arrives. The reader and template set keep its address, and as
    // it is declared before them it is destroyed after them.
    CoreDataParam m_param{};
    // Last rotation descriptor handed in; it belongs to the host and is not freed by this object.
    HeadRotateParam* m_pRotateState = nullptr;
    // Replaced whole on each CopyHeadData call.
    CopyState m_copyState;
    JobReader m_reader;
    TemplateSet m_templates;
};

}  // namespace quorvel
