// The document of the editor's single-document window. It holds no waves of
// its own (the main frame does): it carries the document's name and whether
// the waves changed since they were loaded or saved, which the window title
// shows, and loads and saves through the main frame.
#pragma once

#include <sys/types.h>
#include <QString>
#include <optional>

namespace fentaro {

class CfentaroDoc {
public:
    CfentaroDoc();

    // A fresh, untitled document; the waves and the image stay as they are.
    bool OnNewDocument();
    // Loads the waveform file as the open command does; false when it is
    // refused.
    bool OnOpenDocument(const QString& path);
    // Writes the waveform image (2048 bytes) and its companion INI as the
    // save command does; false, after telling the user, when either could
    // not be written.
    bool OnSaveDocument(const QString& path);
    void OnCloseDocument();

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    const QString& GetPathName() const { return m_pathName; }
    void SetPathName(const QString& path);
    const QString& GetTitle() const { return m_title; }

    // `path` is the document's path.
    bool Names(const QString& path) const;
    // Notes the file at the document's path as the one it loaded or saved.
    void RememberFile();
    // `path` is the document's path and the file there is still the one it
    // loaded or saved (not replaced or changed since by anyone else).
    bool OwnsFile(const QString& path) const;

private:
    // What tells one file at a path from another.
    struct FileStamp {
        dev_t device;
        ino_t inode;
        off_t size;
        long long modifiedNs;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> StampOf(const QString& path);

    QString m_pathName;
    QString m_title;
    std::optional<FileStamp> m_ownFile;
    bool m_modified = false;
};

}  // namespace fentaro
