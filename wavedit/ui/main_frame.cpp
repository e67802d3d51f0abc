/*
 * Main window that owns the wave table, its document and the hex view that paints the table's
 * image array. Two static tables turn into QActions kept by command number, and the add, edit and
 * delete commands run dialogs that fill a staging record, apply one table change, repaint and
 * clear the record. File commands pass SaveModified before replacing the document; saving writes
 * the image and a companion INI and renames the document once the image is written. An
 * application-wide event filter toggles the three lock-key panes of the status bar.
 */
#include "wavedit/ui/main_frame.h"

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <array>
#include <cstring>

#include "common/fixed_text.h"
#include "platform/crash_report.h"
#include "uikit/codepage.h"
#include "wavedit/model/wave_checks.h"
#include "wavedit/ui/about_dialog.h"
#include "wavedit/ui/fentaro_prompts.h"
#include "wavedit/ui/hex_view.h"
#include "wavedit/ui/visual_wave.h"
#include "wavedit/ui/wave_dialogs.h"
#include "wavedit/ui/wave_wizard.h"

namespace fentaro {

// Set by the constructor and cleared only by the destructor of the same window.
CMainFrame* g_pMainFrame = nullptr;

namespace {

// Menu 128: popup, command number, text, handler, and the key of the same
// command with its accelerator number (shown beside the item).
struct MenuRow {
    const char* popup;
    int id;
    const char* text;
    void (CMainFrame::*handler)();
    QKeyCombination key = {};
    int acceleratorId = 0;
};
// Rows of one popup must be adjacent: BuildMenus starts a new menu whenever the title differs from
// the previous row's, so a title that came back later would open a second menu of the same name.
const MenuRow kMenu[] = {
    {"文件(&F)", ID_NEW_WAVE_FILE, "新建文件", &CMainFrame::OnNewWaveFile, Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
    {"文件(&F)", ID_OPEN_WAVE_FILE, "打开文件", &CMainFrame::OnOpenWaveFile, Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    {"文件(&F)", ID_SAVE_WAVE_FILE, "保存文件", &CMainFrame::OnSaveWaveFile},
    {"波形编缉(&W)", ID_NEW_WAVE, "新建波形", &CMainFrame::OnNewWave},
    {"波形编缉(&W)", ID_CHANGE_WAVE, "编缉波形", &CMainFrame::OnChangeWave},
    {"波形编缉(&W)", ID_DELETE_WAVE, "删除波形", &CMainFrame::OnDeleteWave},
    {"波形编缉(&W)", ID_VISUAL_WAVE, "可视化修改波形", &CMainFrame::OnVisualWave},
    {"帮助(&H)", ID_APP_ABOUT, "关于 fentaro(&A)...", &CMainFrame::OnAppAbout},
};

// Accelerators 128 without a menu item. Only save has a handler; the others
// are taken from the keyboard and do nothing.
struct AcceleratorRow {
    QKeyCombination key;
    int id;
};
// ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY and ID_EDIT_PASTE each appear twice; each row gets its
// own action, and m_commands keeps the first one through try_emplace.
const AcceleratorRow kAccelerators[] = {
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},        {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT},
    {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},        {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},        {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
    {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO}, {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},   {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE}, {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
};

// Status bar panes after the message pane.
const struct {
    Qt::Key key;
    const char* text;
} kIndicators[] = {{Qt::Key_CapsLock, "大写"}, {Qt::Key_NumLock, "数字"}, {Qt::Key_ScrollLock, "滚动"}};

const char kReady[] = "就绪";
const char kSaveCurrent[] = "是否保存当前文件";

// The path in the local 8-bit file name encoding, as the POSIX calls and the table's file
// functions take it.
std::string FileBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Only tests that the path exists, not whether it can be read or written.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void Clear(quorvel::WAVE_RECORD& slot) { std::memset(&slot, 0, sizeof slot); }

// Copies the dialog's accepted name and node count into a staging slot.
void Stage(quorvel::WAVE_RECORD& slot, const CWaveNameDlg& dialog) {
    quorvel::CopyFixedText(slot.szWaveName, dialog.m_strWaveName);
    slot.byNodeCount = static_cast<uint8_t>(dialog.m_nNodeCount);
}

}  // namespace

CMainFrame::CMainFrame(uikit::Prompts& prompts, QWidget* parent) : QMainWindow(parent), m_prompts(prompts) {
    g_pMainFrame = this;
    platform::InstallCrashFilter();
    setWindowIcon(ProgramIcon());
    // The view keeps a pointer into the table's image array, which is a member, so its address
    // stays fixed; OpenWaveFile assigns into the same array, and the view shows the new bytes on
    // its next repaint.
    m_pHexView = new CHexEditView(m_table.m_image.data(), quorvel::kWaveImageSize, this);
    setCentralWidget(m_pHexView);
    BuildMenus();
    BuildAccelerators();
    BuildStatusBar();
    m_table.BuildWaveImage();
    m_doc.OnNewDocument();
    UpdateTitle();
    resize(800, 600);
    // Installed on the application so the lock-key panes see key presses sent to any widget.
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame() {
    if (g_pMainFrame == this) g_pMainFrame = nullptr;
}

void CMainFrame::BuildMenus() {
    QMenu* popup = nullptr;
    for (const MenuRow& row : kMenu) {
        const QString title = QString::fromUtf8(row.popup);
        // Consecutive rows with the same title share one popup.
        if (!popup || popup->title() != title) popup = menuBar()->addMenu(title);
        QAction* action = popup->addAction(QString::fromUtf8(row.text));
        action->setData(row.id);
        connect(action, &QAction::triggered, this, row.handler);
        // Both the menu command and its accelerator number map to the same action.
        m_commands[row.id] = action;
        if (row.acceleratorId == 0) continue;
        action->setShortcut(QKeySequence(row.key));
        action->setShortcutContext(Qt::WindowShortcut);
        // Menus are built before the accelerator table, so where an id is in both, the menu's
        // action stays in m_commands.
        m_commands[row.acceleratorId] = action;
    }
}

void CMainFrame::BuildAccelerators() {
    for (const AcceleratorRow& row : kAccelerators) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(row.key));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setData(row.id);
        const int id = row.id;
        // The id is captured by value since row is the loop variable.
        connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
        addAction(action);
        m_commands.try_emplace(row.id, action);
    }
}

void CMainFrame::Dispatch(int id) {
    if (id == ID_FILE_SAVE) OnFileSave();
    // print, undo, cut, copy, paste and the panes: nothing handles them
}

void CMainFrame::BuildStatusBar() {
    m_messagePane = new QLabel(QString::fromUtf8(kReady));
    statusBar()->addWidget(m_messagePane, 1);
    for (int pane = 0; pane < 3; ++pane) {
        m_indicators[pane] = new QLabel;
        // The minimum width fits the indicator text plus 8 pixels, so the pane keeps its width
        // when the text is cleared.
        m_indicators[pane]->setMinimumWidth(
            m_indicators[pane]->fontMetrics().horizontalAdvance(QString::fromUtf8(kIndicators[pane].text)) + 8);
        m_indicators[pane]->setAlignment(Qt::AlignCenter);
        statusBar()->addPermanentWidget(m_indicators[pane]);
    }
}

QString CMainFrame::IndicatorText(int pane) const { return m_indicators[pane]->text(); }

QString CMainFrame::StatusText() const { return m_messagePane->text(); }

// The lock states cannot be asked for; the panes follow the lock keys
// pressed while the program has the keyboard. A key that no widget takes
// passes every parent on its way up: it counts at its first receiver only.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key event goes first to the focus widget, or to the active window when nothing has
        // focus, and then to its parents if ignored; each of those deliveries passes this filter.
        QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        // Auto-repeats are skipped, so holding a lock key toggles its pane once; the panes start
        // empty, whatever the keys' real state.
        for (int pane = 0; pane < 3 && watched == first && !key->isAutoRepeat(); ++pane) {
            if (key->key() != kIndicators[pane].key) continue;
            m_locks[pane] = !m_locks[pane];
            m_indicators[pane]->setText(m_locks[pane] ? QString::fromUtf8(kIndicators[pane].text) : QString());
        }
    }
    // The event is never consumed here; it continues to its receiver.
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Closing is cancelled when the user picks cancel or the save that was asked for fails.
    if (SaveModified()) event->accept();
    else event->ignore();
}

QAction* CMainFrame::CommandAction(int id) const {
    const auto found = m_commands.find(id);
    return found == m_commands.end() ? nullptr : found->second;
}

void CMainFrame::ShowMessage(const std::string& text) {
    ShowProgramMessage(m_prompts, this, QString::fromStdString(text));
}

void CMainFrame::FileMessage(const char* text, const QString& path, const QString& rule) {
    // The message, then the path with native separators, then the rule on a third line when there
    // is one.
    QString shown = QString::fromUtf8(text) + QLatin1Char('\n') + QDir::toNativeSeparators(path);
    if (!rule.isEmpty()) shown += QLatin1Char('\n') + rule;
    ShowProgramMessage(m_prompts, this, shown);
}

void CMainFrame::UpdateTitle() {
    // A modified document shows an asterisk right after its title, before the separator and the
    // program title.
    const QString mark = m_doc.IsModified() ? QStringLiteral("*") : QString();
    setWindowTitle(m_doc.GetTitle() + mark + QStringLiteral(" - ") + QString::fromUtf8(kProgramTitle));
}

void CMainFrame::SetModified() {
    m_doc.SetModifiedFlag(true);
    UpdateTitle();
}

void CMainFrame::RepaintView() { m_pHexView->viewport()->update(); }

bool CMainFrame::SaveModified() {
    if (!m_doc.IsModified()) return true;
    // Yes returns whether the save succeeded, so a failed or cancelled save blocks the close, new
    // or open that asked.
    switch (AskYesNoCancel(m_prompts, this, QString::fromUtf8(kSaveCurrent))) {
    case uikit::Answer::kYes: return OnFileSave();
    case uikit::Answer::kNo: return true;
    case uikit::Answer::kCancel: break;
    }
    return false;
}

void CMainFrame::OnOpenWaveFile() {
    const QString path = m_prompts.OpenFile(this, QString::fromUtf8(kWaveFilter), uikit::OpenMode::kExistingFile);
    // The file is chosen before the save question, so cancelling either leaves the current
    // document as it is.
    if (!path.isEmpty() && SaveModified()) OpenDocumentFile(path);
}

bool CMainFrame::OpenWaveFile(const QString& path) {
    const std::string file = FileBytes(path);
    // The file is read into a local array, so a refused file leaves the table's image untouched.
    std::array<uint8_t, quorvel::kWaveImageSize> image{};
    const quorvel::WaveFileRead read = quorvel::ReadWaveFile(file, image, quorvel::WaveFileRule::kWholeImage);
    if (read.refusal) {
        FileMessage(read.refusal, path, QString::fromStdString(read.rule));
        return false;
    }
    m_table.m_image = image;
    m_table.LoadWaveFiles(file, *this);
    RepaintView();
    return true;
}

bool CMainFrame::OpenDocumentFile(const QString& path) {
    // Only after the document opened does it get the path, an unmodified state and the status
    // text.
    if (!m_doc.OnOpenDocument(path)) return false;
    m_doc.SetModifiedFlag(false);
    NameDocument(path);
    m_messagePane->setText(QString::fromUtf8(kReady));
    return true;
}

bool CMainFrame::SaveWaveFiles(const QString& path) {
    // The path is stored in the code page with its terminating byte, so it must convert and take
    // at most the field's size minus one bytes.
    const std::optional<std::string> stored = uikit::ToCodePage(path);
    if (!stored) {
        FileMessage("文件路径中含有无法保存的字符!", path);
        return false;
    }
    if (stored->size() >= sizeof m_table.szSavePath) {
        FileMessage("文件路径太长!", path, QStringLiteral("路径最多 %1 字节").arg(sizeof m_table.szSavePath - 1));
        return false;
    }
    // The previous path is kept so that a failed image write puts it back.
    const std::string previous(quorvel::FixedText(m_table.szSavePath));
    quorvel::CopyFixedText(m_table.szSavePath, *stored);
    using Result = quorvel::CWaveTable::SaveResult;
    const std::string file = FileBytes(path);
    const Result result = m_table.SaveWaveFiles(file);
    if (result == Result::kImageFailed) {
        quorvel::CopyFixedText(m_table.szSavePath, previous);
        FileMessage("创建文件失败!", path);
        return false;
    }
    // The image is written: the document is that file now.
    NameDocument(path);
    if (result == Result::kIniFailed) {
        FileMessage("保存INI文件失败!", QFile::decodeName(quorvel::CompanionIniPath(file).c_str()));
        return false;
    }
    m_doc.SetModifiedFlag(false);
    UpdateTitle();
    m_messagePane->setText(QStringLiteral("已保存 %1").arg(QDir::toNativeSeparators(m_doc.GetPathName())));
    return true;
}

bool CMainFrame::MayReplace(const QString& path, bool askForOwnFile) {
    // With askForOwnFile false, overwriting the document's own file needs no question; Save As
    // passes true and asks for any existing file.
    if (!Exists(FileBytes(path)) || (!askForOwnFile && m_doc.OwnsFile(path))) return true;
    return AskQuestion(m_prompts, this, QStringLiteral("该文件已经存在,是否覆盖"));
}

void CMainFrame::OnSaveWaveFile() {
    const QString path = m_prompts.SaveFile(this, QString(), QString::fromUtf8(kWaveFilter), QStringLiteral("bin"));
    // An empty suggested name and "bin" as default suffix; the save's result is not used here.
    if (!path.isEmpty() && MayReplace(path, true)) m_doc.OnSaveDocument(path);
}

void CMainFrame::OnNewWaveFile() {
    if (SaveModified()) NewDocument();
}

void CMainFrame::NewDocument() {
    m_table.ClearTable();
    m_table.BuildWaveImage();
    RepaintView();
    m_doc.OnNewDocument();
    UpdateTitle();
    m_messagePane->setText(QString::fromUtf8(kReady));
}

void CMainFrame::OnAppAbout() {
    CAboutDlg about(this);
    about.exec();
}

bool CMainFrame::OnFileSave() {
    QString path = m_doc.GetPathName();
    if (path.isEmpty()) {
        // An untitled document suggests its title as the file name; cancelling returns false.
        path = m_prompts.SaveFile(this, m_doc.GetTitle(), QString::fromUtf8(kWaveFilter), QStringLiteral("bin"));
        if (path.isEmpty()) return false;
    }
    // The document is saved only if the path may be replaced.
    return MayReplace(path, false) && m_doc.OnSaveDocument(path);
}

void CMainFrame::NameDocument(const QString& path) {
    // Stored as an absolute path, so later OwnsFile and save calls compare against the same form.
    m_doc.SetPathName(QFileInfo(path).absoluteFilePath());
    m_doc.RememberFile();
    UpdateTitle();
}

// The commands of the menu "波形编缉": each runs its dialogs, which fill a
// staging slot, lets one table operation change the table (which marks the
// document modified), repaints the view and clears the slot, however the
// dialogs ended.

bool CMainFrame::RunWizard(bool edit) {
    // Reset before each run so the result reflects only this wizard.
    m_bWizardFinished = false;
    const quorvel::WAVE_RECORD& wave = edit ? m_table.m_waveEdit : m_table.m_waveNew;
    // The node count is capped at kMaxNodes, and one more page is made than nodes; a count of 3
    // gives pages 1 .. 4, within the kMaxNodes + 1 pointer slots cleared below.
    const int nodes = std::min<int>(wave.byNodeCount, quorvel::kMaxNodes);
    CNodePage** pages = edit ? m_pEditPages : m_pNewPages;
    CWizard wizard(edit ? QStringLiteral("修改波形向导 ") : QStringLiteral("新建波形向导 "), this);
    m_pWizard = &wizard;
    for (int i = 1; i <= nodes + 1; ++i) {
        pages[i - 1] = edit ? static_cast<CNodePage*>(new CEditStep(i, m_prompts))
                            : static_cast<CNodePage*>(new CStep(i, m_prompts));
        wizard.addPage(pages[i - 1]);
    }
    wizard.exec();
    // m_pWizard is cleared while the local wizard still exists, and the page pointers are cleared
    // before the wizard is destroyed at return.
    m_pWizard = nullptr;
    std::fill(pages, pages + quorvel::kMaxNodes + 1, nullptr);
    return m_bWizardFinished;
}

void CMainFrame::OnNewWave() {
    // A non-empty text means no wave may be added, and it is shown instead of the dialogs.
    const std::string refusal = quorvel::RefuseNewWave(m_table);
    if (!refusal.empty()) {
        ShowProgramMessage(m_prompts, this, QString::fromStdString(refusal));
        return;
    }
    CNewWave dialog(m_prompts, this);
    if (dialog.exec() == QDialog::Accepted) {
        Stage(m_table.m_waveNew, dialog);
        // The wave is appended only when the wizard finished, and the document is marked modified
        // only when the append succeeds.
        if (RunWizard(false) && m_table.AppendWave()) SetModified();
    }
    RepaintView();
    // The staging record is cleared whichever way the dialogs ended.
    Clear(m_table.m_waveNew);
}

void CMainFrame::OnChangeWave() {
    CDlgFentaro choice(this);
    if (choice.exec() == QDialog::Accepted && choice.Chosen()) {
        CFentaroDlg dialog(m_prompts, this);
        if (dialog.exec() == QDialog::Accepted) {
            Stage(m_table.m_waveEdit, dialog);
            // The edit needs a chosen wave, an accepted name dialog and a finished wizard before
            // the table commits it.
            if (RunWizard(true) && m_table.CommitEditedWave()) SetModified();
        }
    }
    RepaintView();
    Clear(m_table.m_waveEdit);
}

void CMainFrame::OnDeleteWave() {
    CDelWave choice(this);
    // The table removes the wave only when the choice dialog was accepted with a selection;
    // m_waveDel is cleared afterwards either way.
    if (choice.exec() == QDialog::Accepted && choice.Chosen() && m_table.RemoveWave()) SetModified();
    RepaintView();
    Clear(m_table.m_waveDel);
}

void CMainFrame::OnVisualWave() {
    // This dialog uses no staging record and marks nothing modified here.
    CVisualFentaro dialog(this);
    dialog.exec();
}

}  // namespace fentaro
