// The core module's interface: 65 operations in slot order. A host loads
// libQuorvelSell.so, calls CreateObject_CoreModule and drives the object
// through these slots only; DestroyObject_CoreModule frees it.
//
// Slots 52 and 55 share their implementation with 51 and 54; C++ needs a
// distinct name for each slot, so they carry the suffix 2.
#pragma once

#include <cstdint>

#include "quorvel/core_data_param.h"
#include "quorvel/job_header.h"
#include "quorvel/log_queue.h"

// Only declared here: RotateHeadData and CopyHeadData take these by pointer, which needs no
// complete type.
struct HeadRotateParam;
// Its layout, with offsets pinned for 32-bit and 64-bit builds, is in head_copy_param.h.
struct HeadCopyParam;

// All slots are pure virtual, so a host reaches the implementation only through the object's
// virtual table, where each declaration's position is the slot number written before it. Adding,
// removing or reordering a declaration moves every later slot and breaks hosts built against this
// order, which is why the Reserved slots keep their places. No virtual destructor is declared, so
// an object from CreateObject_CoreModule is freed through DestroyObject_CoreModule rather than by
// delete on this pointer.
class CCoreModuleVirtual {
public:
    /* 0 */ virtual int Reserved0() = 0;
    /* 1 */ virtual int Reserved1() = 0;
    /* 2 */ virtual int Reserved2() = 0;
    /* 3 */ virtual int Reserved3() = 0;
    /* 4 */ virtual void Reserved4(int, int, int, int) = 0;
    /* 5 */ virtual int Reserved5() = 0;
    // channelOffsets holds one entry per output channel; dst holds every
    // channel's plane of planeRows rows.
    /* 6 */ virtual int ReadPass(uint8_t* dst, int firstCounter, int firstRow, int endRow, int planeRows,
                                 const uint32_t* channelOffsets, int lineShift, int rowWidth) = 0;
    /* 7 */ virtual void SetLogQueue(QuorvelLogQueue* queue) = 0;
    /* 8 */ virtual int OpenJob(const char* path) = 0;
    /* 9 */ virtual void CloseJob() = 0;
    /* 10 */ virtual void SetCopyLines(int lines) = 0;
    /* 11 */ virtual int GetJobDataSize(uint64_t* readable) = 0;
    /* 12 */ virtual int SetJobHeader(const JobHeader* header) = 0;
    /* 13 */ virtual void ReleaseSections(int line) = 0;
    /* 14 */ virtual void SetTotalSizeKnown() = 0;
    /* 15 */ virtual int SetTempDirectory(const char* dir) = 0;
    /* 16 */ virtual void SetPassIndex(int pass) = 0;
    /* 17 */ virtual uint8_t* AllocRowBuffer(int bytes) = 0;
    /* 18 */ virtual void SetGrowingFile(int flag) = 0;
    /* 19 */ virtual void Reserved19(int) = 0;
    /* 20 */ virtual int GetCompletedCopies() = 0;
    /* 21 */ virtual CCoreModuleVirtual* SetCoreDataParam(const CoreDataParam* param) = 0;
    /* 22 */ virtual int GetTemplateDataByMode(uint8_t* dstA, uint8_t* dstB, uint8_t mode, int dstLines) = 0;
    /* 23 */ virtual uint8_t* GetTemplateData(uint8_t* dstA, uint8_t* dstB, int width, int expanded) = 0;
    /* 24 */ virtual int FreeTemplateData() = 0;
    /* 25 */ virtual int FreeFogTData() = 0;
    /* 26 */ virtual int FreeSysDataBuffers() = 0;
    /* 27 */ virtual uint8_t* GetFogTDataA() = 0;
    /* 28 */ virtual uint8_t* GetFogTDataB() = 0;
    /* 29 */ virtual uint8_t* GetSysDataBuffer0() = 0;
    /* 30 */ virtual uint8_t* GetSysDataBuffer1() = 0;
    /* 31 */ virtual uint8_t* GetSysDataBuffer2() = 0;
    /* 32 */ virtual int LoadBandData(uint8_t* dst, int lines) = 0;
    /* 33 */ virtual int LoadMidData(uint8_t* dst, int wanted, int total, uint8_t index, uint16_t mode) = 0;
    /* 34 */ virtual int LoadWaveTemplate() = 0;
    /* 35 */ virtual int BuildFogTemplateByKind(int) = 0;
    /* 36 */ virtual int BuildFogTemplate(uint16_t divisor, uint8_t mode) = 0;
    /* 37 */ virtual int LoadThreadTemplate(int set) = 0;
    /* 38 */ virtual int BuildFogTemplateByWidth(uint16_t divisor) = 0;
    /* 39 */ virtual int BuildFogTTemplate(int, uint8_t mode) = 0;
    /* 40 */ virtual int BuildFogLineTemplate(uint16_t lines, int expanded) = 0;
    /* 41 */ virtual void SetThreadMaskEnable(uint8_t enable) = 0;
    /* 42 */ virtual void SetTemplateFlagA(uint8_t flag) = 0;
    /* 43 */ virtual void SetWaveTemplateClass(int waveClass) = 0;
    /* 44 */ virtual void SetTemplateFlagB(uint8_t flag) = 0;
    /* 45 */ virtual int GetTemplateLineBytes() = 0;
    /* 46 */ virtual uint16_t GetTemplateHeight() = 0;
    /* 47 */ virtual int GetTemplateLines() = 0;
    /* 48 */ virtual int GetTemplateWidth() = 0;
    /* 49 */ virtual int ApplyThreadMask(const uint8_t* maskA, const uint8_t* maskB, uint8_t* band, int bandLines,
                                         int lineBytes, int lineStep, int, int lineOffset, int half, int applyA,
                                         int applyB) = 0;
    /* 50 */ virtual int ApplyThreadMaskOffset(const uint8_t* maskA, const uint8_t* maskB, uint8_t* band, int bandLines,
                                               int lineBytes, int lineStep, int, int lineOffset, int half, int applyA,
                                               int applyB, int secondHalf) = 0;
    /* 51 */ virtual int ApplyThreadMaskShifted(const uint8_t* maskA, const uint8_t* maskB, int phase, uint8_t* band,
                                                int bandLines, int lineBytes, int lineStep, int, int lineOffset,
                                                int half, int applyA, int applyB) = 0;
    /* 52 */ virtual int ApplyThreadMaskShifted2(const uint8_t* maskA, const uint8_t* maskB, int phase, uint8_t* band,
                                                 int bandLines, int lineBytes, int lineStep, int, int lineOffset,
                                                 int half, int applyA, int applyB) = 0;
    /* 53 */ virtual int ApplyFogMask(const uint8_t* fog, int blocks, int, uint8_t* data, int lines, int lineBytes, int,
                                      int) = 0;
    /* 54 */ virtual int ApplyPassMaskRows(const uint8_t* maskA, const uint8_t* maskB, int maskWidth, int,
                                           int maskLines, int maskLineBytes, uint8_t* band, int bandLines,
                                           int lineBytes, int lineStep, int, int startOffset, int, int applyA,
                                           int applyB) = 0;
    /* 55 */ virtual int ApplyPassMaskRows2(const uint8_t* maskA, const uint8_t* maskB, int maskWidth, int,
                                            int maskLines, int maskLineBytes, uint8_t* band, int bandLines,
                                            int lineBytes, int lineStep, int, int startOffset, int, int applyA,
                                            int applyB) = 0;
    /* 56 */ virtual int ApplyPassMaskRowsAlt(const uint8_t* maskA, const uint8_t* maskB, int maskLines,
                                              int maskLineBytes, int maskWidth, int, uint8_t* band, int bandLines,
                                              int lineBytes, int lineStep, int, int startOffset, int, int applyA,
                                              int applyB) = 0;
    /* 57 */ virtual int ComposeStripeColumns(const uint8_t* src, int width, int blockLines, uint8_t* dst, int blocks,
                                              int stripeCount, const int16_t* stripeStart, int sides, int stripeWidth,
                                              int margin, int passIndex, int lastPass) = 0;
    /* 58 */ virtual int ExpandTo2Bit(uint8_t level, int blocks, const uint8_t* src, uint8_t* dst, int lines,
                                      int width) = 0;
    /* 59 */ virtual int BuildFeatherMaskPair(uint8_t* mask, uint8_t* inverse, int lines, int lineBytes,
                                              double ratio) = 0;
    /* 60 */ virtual int ShiftPassLines(uint8_t* planes, int planeLines, int lineBytes, int planeLimit, int planeCount,
                                        int tailPlanes, int firstPlane, int passIndex) = 0;
    /* 61 */ virtual int RotateHeadData(HeadRotateParam* desc, int, int) = 0;
    /* 62 */ virtual int SplitColorData(const uint8_t* src, uint8_t** parts, uint8_t** out, int lineBytes, int forward,
                                        const uint16_t* partRows, int columns, int colors, int passIndex, int dumpWidth,
                                        int pairMode, int alternate, int alternateAlso, int planeMode) = 0;
    /* 63 */ virtual int SaveDebugBitmap(const char* path, const uint8_t* data, int width, int rows, int bits,
                                         int packing) = 0;
    /* 64 */ virtual int CopyHeadData(HeadCopyParam* desc) = 0;
};

extern "C" {
// Stores a new core object in *object and returns 1; stores null and returns 0
// when it cannot be made.
int CreateObject_CoreModule(CCoreModuleVirtual** object);
// Frees an object made by CreateObject_CoreModule; null is ignored.
void DestroyObject_CoreModule(CCoreModuleVirtual* object);
}

using CreateObjectCoreModuleFn = int (*)(CCoreModuleVirtual**);
using DestroyObjectCoreModuleFn = void (*)(CCoreModuleVirtual*);
