/*
 * Keeps the document's path, title and modified flag, and hands open and save to the global main
 * frame; both give false when there is no frame. RememberFile and OwnsFile compare a stat stamp
 * (device, inode, size, change time) to tell whether the file at the path is still the one loaded
 * or saved.
 */
#include "wavedit/ui/fentaro_doc.h"

#include <sys/stat.h>
#include <QFile>
#include <QFileInfo>

#include "platform/crash_report.h"
#include "wavedit/ui/main_frame.h"

namespace fentaro {

namespace {
const char kUntitled[] = "无标题";
}

CfentaroDoc::CfentaroDoc() : m_title(QString::fromUtf8(kUntitled)) { platform::InstallCrashFilter(); }

bool CfentaroDoc::OnNewDocument() {
    m_pathName.clear();
    m_title = QString::fromUtf8(kUntitled);
    m_ownFile.reset();
    m_modified = false;
    return true;
}

bool CfentaroDoc::OnOpenDocument(const QString& path) { return g_pMainFrame && g_pMainFrame->OpenWaveFile(path); }

bool CfentaroDoc::OnSaveDocument(const QString& path) { return g_pMainFrame && g_pMainFrame->SaveWaveFiles(path); }

void CfentaroDoc::OnCloseDocument() { m_modified = false; }

void CfentaroDoc::SetPathName(const QString& path) {
    m_pathName = path;
    m_title = QFileInfo(path).fileName();
}

bool CfentaroDoc::Names(const QString& path) const {
    // The given path is made absolute but the stored one is compared as it was set.
    return !m_pathName.isEmpty() && QFileInfo(path).absoluteFilePath() == m_pathName;
}

void CfentaroDoc::RememberFile() { m_ownFile = StampOf(m_pathName); }

bool CfentaroDoc::OwnsFile(const QString& path) const {
    return Names(path) && m_ownFile && StampOf(m_pathName) == m_ownFile;
}

std::optional<CfentaroDoc::FileStamp> CfentaroDoc::StampOf(const QString& path) {
    struct stat st {};
    // An empty path or a file that cannot be stat'ed gives no stamp, so OwnsFile is then false.
    if (path.isEmpty() || stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    // The modification time in nanoseconds; a change in any of the four fields makes the stamps
    // unequal.
    return FileStamp{st.st_dev, st.st_ino, st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

}  // namespace fentaro
