// The document of the editor's single-document window. It holds no waves of
// its own (the main frame does): it carries the document's name, which the
// window title shows, and answers the keyboard's new, open and save
// commands. Nothing marks it modified, so closing never asks to save.
#pragma once

#include <QString>

namespace fentaro {

class CfentaroDoc {
public:
    CfentaroDoc();

    // A fresh, untitled document; the waves and the image stay as they are.
    bool OnNewDocument();
    // Reads nothing: opening a document only names it.
    bool OnOpenDocument(const QString& path);
    // Writes the waveform image (2048 bytes) to `path`, atomically; false,
    // after telling the user, when it could not.
    bool OnSaveDocument(const QString& path);
    void OnCloseDocument();

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    const QString& GetPathName() const { return m_strPathName; }
    void SetPathName(const QString& path);
    const QString& GetTitle() const { return m_strTitle; }

private:
    QString m_strPathName;
    QString m_strTitle;
    bool m_bModified = false;
};

}  // namespace fentaro
