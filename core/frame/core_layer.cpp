// Slots of the frame and the job reader.
#include "frame/core_layer.h"

#include "diag/debug_bitmap.h"
#include "platform/fault_guard.h"

namespace quorvel {
namespace {

// Longest bitmap path taken from the host, terminator included.
constexpr size_t kMaxBitmapPathText = 4096;

}  // namespace

CQuorvelCoreLayer::CQuorvelCoreLayer() = default;

int CQuorvelCoreLayer::Reserved0() { return 0; }
int CQuorvelCoreLayer::Reserved1() { return 0; }
int CQuorvelCoreLayer::Reserved2() { return 0; }
int CQuorvelCoreLayer::Reserved3() { return 0; }
void CQuorvelCoreLayer::Reserved4(int, int, int, int) {}
int CQuorvelCoreLayer::Reserved5() { return 0; }
void CQuorvelCoreLayer::Reserved19(int) {}

int CQuorvelCoreLayer::ReadPass(uint8_t* dst, int firstCounter, int firstRow, int endRow, int planeRows,
                                const uint32_t* channelOffsets, int lineShift, int rowWidth) {
    return m_reader.ReadPass(dst, firstCounter, firstRow, endRow, planeRows, channelOffsets, lineShift, rowWidth);
}

void CQuorvelCoreLayer::SetLogQueue(QuorvelLogQueue* queue) { m_reader.SetLogQueue(queue); }
int CQuorvelCoreLayer::OpenJob(const char* path) { return m_reader.OpenJob(path); }
void CQuorvelCoreLayer::CloseJob() { m_reader.CloseJob(); }
void CQuorvelCoreLayer::SetCopyLines(int lines) { m_reader.SetCopyLines(lines); }
int CQuorvelCoreLayer::GetJobDataSize(uint64_t* readable) { return m_reader.GetJobDataSize(readable); }
int CQuorvelCoreLayer::SetJobHeader(const JobHeader* header) { return m_reader.SetJobHeader(header); }
void CQuorvelCoreLayer::ReleaseSections(int line) { m_reader.ReleaseSections(line); }
void CQuorvelCoreLayer::SetTotalSizeKnown() { m_reader.SetTotalSizeKnown(); }
int CQuorvelCoreLayer::SetTempDirectory(const char* dir) { return m_reader.SetTempDirectory(dir); }
void CQuorvelCoreLayer::SetPassIndex(int pass) { m_reader.SetPassIndex(pass); }
uint8_t* CQuorvelCoreLayer::AllocRowBuffer(int bytes) { return m_reader.AllocRowBuffer(bytes); }
void CQuorvelCoreLayer::SetGrowingFile(int flag) { m_reader.SetGrowingFile(flag); }
int CQuorvelCoreLayer::GetCompletedCopies() { return m_reader.GetCompletedCopies(); }

// The host's record is read under the fault guard: a record shorter than its
// 384 bytes leaves the object's copy as it was.
CCoreModuleVirtual* CQuorvelCoreLayer::SetCoreDataParam(const CoreDataParam* param) {
    CoreDataParam copy;
    if (param != nullptr && platform::GuardedCopy(&copy, param, sizeof copy)) m_param = copy;
    m_reader.SetCoreDataParam(&m_param);
    m_templates.SetCoreDataParam(&m_param);
    return this;
}

// The host's path is taken under the fault guard: a text that runs into
// memory the host does not own is a bad argument.
int CQuorvelCoreLayer::SaveDebugBitmap(const char* path, const uint8_t* data, int width, int rows, int bits,
                                       int packing) {
    char text[kMaxBitmapPathText];
    if (!platform::GuardedCopyText(text, sizeof text, path)) return kBitmapFault;
    return WriteDebugBitmap(text, data, width, rows, bits, packing);
}

}  // namespace quorvel
