// The editor's main window. It owns all editing data (the wave table with
// its staging slots and the waveform image), handles the program's commands
// and the keyboard's document commands, and shows the image in the
// hexadecimal view.
#pragma once

#include <QMainWindow>
#include <QString>
#include <map>
#include <string>

#include "uikit/prompts.h"
#include "wavedit/model/wave_table.h"
#include "wavedit/ui/fentaro_doc.h"
#include "wavedit/ui/fentaro_prompts.h"

class QLabel;

namespace fentaro {

// The file dialogs' filter of waveform files.
inline constexpr char kWaveFilter[] = "支持的文件(*.bin)";

class CHexEditView;
class CNodePage;
class CWizard;

// Command numbers of the menus and accelerators.
enum Command : int {
    ID_NEW_WAVE = 32775,
    ID_CHANGE_WAVE = 32776,
    ID_DELETE_WAVE = 32777,
    ID_VISUAL_WAVE = 32781,
    ID_OPEN_WAVE_FILE = 32782,
    ID_SAVE_WAVE_FILE = 32783,
    ID_NEW_WAVE_FILE = 32785,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_PRINT = 57607,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
};

class CMainFrame : public QMainWindow, private quorvel::IMessageSink {
    Q_OBJECT

public:
    // `prompts` shows every message, question and file dialog of the window.
    explicit CMainFrame(uikit::Prompts& prompts, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Menu "文件": new (also Ctrl+N), open (also Ctrl+O) and save as. New
    // leaves the document untitled, open names it after the file it loaded,
    // save as after the file it wrote. With unsaved changes, new and open
    // first ask whether to save them.
    void OnNewWaveFile();
    void OnOpenWaveFile();
    void OnSaveWaveFile();
    // Checks and loads `path` into the table and the image; false, after
    // telling the user, when the file is refused (the table and the image
    // are then as they were). The document is not touched.
    bool OpenWaveFile(const QString& path);

    // Menu "波形编缉".
    void OnNewWave();
    void OnChangeWave();
    void OnDeleteWave();
    void OnVisualWave();

    // Menu "帮助(&H)".
    void OnAppAbout();

    // Ctrl+S: writes the file the title names, or asks for a name when the
    // document has none. False when nothing was saved.
    bool OnFileSave();
    // The open command after its dialog, and a file named on the command
    // line: loads `path` and, when it is taken, names the document after it;
    // false when it is refused (title and view stay as they were).
    bool OpenDocumentFile(const QString& path);

    // Writes the image and then its companion INI, atomically each, records
    // the path in szSavePath and names the document after `path`; false,
    // after telling the user, when either file could not be written (the
    // changes then still count as unsaved).
    bool SaveWaveFiles(const QString& path);

    // With unsaved changes, asks "是否保存当前文件" with Yes, No and Cancel.
    // True when the caller may go on: nothing was unsaved, the changes were
    // saved, or the user chose to discard them.
    bool SaveModified();
    // Marks the table as changed since it was last loaded or saved.
    void SetModified();

    // The action of a menu command or accelerator, by its number.
    QAction* CommandAction(int id) const;

    quorvel::CWaveTable& Table() { return m_table; }
    CfentaroDoc& Document() { return m_doc; }
    uikit::Prompts& Prompts() { return m_prompts; }
    CHexEditView* m_pHexView = nullptr;

    // The running node wizard and its pages (at most 32 node pages and the
    // final page); null outside the wave commands.
    CWizard* m_pWizard = nullptr;
    CNodePage* m_pNewPages[quorvel::kMaxNodes + 1] = {};
    CNodePage* m_pEditPages[quorvel::kMaxNodes + 1] = {};
    bool m_bWizardFinished = false;

    // The lock-key panes of the status bar (empty text when off), and the
    // message pane.
    QString IndicatorText(int pane) const;
    QString StatusText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Closing with unsaved changes asks first; Cancel keeps the window.
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowMessage(const std::string& text) override;
    // The message, then the file it is about on a line of its own.
    void FileMessage(const char* text, const QString& path, const QString& rule = QString());
    void BuildMenus();
    void BuildAccelerators();
    void BuildStatusBar();
    void Dispatch(int id);
    void UpdateTitle();
    void RepaintView();
    void NameDocument(const QString& path);
    // Empties the table and the image and leaves the document untitled.
    void NewDocument();
    // Asks "该文件已经存在,是否覆盖" before an existing file is replaced;
    // unless `askForOwnFile`, the file the document loaded or saved itself
    // is replaced without a question. True when it may be written.
    bool MayReplace(const QString& path, bool askForOwnFile);
    // Runs the node wizard for the new (m_waveNew) or edited (m_waveEdit)
    // wave; true when it ended with Finish.
    bool RunWizard(bool edit);

    uikit::Prompts& m_prompts;
    quorvel::CWaveTable m_table;
    CfentaroDoc m_doc;
    std::map<int, QAction*> m_commands;
    QLabel* m_messagePane = nullptr;
    QLabel* m_indicators[3] = {};
    bool m_locks[3] = {};
};

// The one main frame of the process; dialogs, the document and the view
// reach the wave table through it.
extern CMainFrame* g_pMainFrame;

}  // namespace fentaro
