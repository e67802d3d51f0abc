#include "wavedit/ui/fentaro_doc.h"

#include <QFileInfo>

#include "wavedit/ui/crash_report.h"
#include "wavedit/ui/main_frame.h"

namespace fentaro {

namespace {
const char kUntitled[] = "无标题";
}

CfentaroDoc::CfentaroDoc() : m_strTitle(QString::fromUtf8(kUntitled)) {
    InstallCrashFilter();
}

bool CfentaroDoc::OnNewDocument() {
    m_strPathName.clear();
    m_strTitle = QString::fromUtf8(kUntitled);
    m_bModified = false;
    return true;
}

bool CfentaroDoc::OnOpenDocument(const QString&) {
    return true;
}

bool CfentaroDoc::OnSaveDocument(const QString& path) {
    return g_pMainFrame && g_pMainFrame->SaveImageFile(path);
}

void CfentaroDoc::OnCloseDocument() {
    m_bModified = false;
}

void CfentaroDoc::SetPathName(const QString& path) {
    m_strPathName = path;
    m_strTitle = QFileInfo(path).fileName();
}

}  // namespace fentaro
