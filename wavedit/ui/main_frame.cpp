#include "wavedit/ui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <array>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fixed_text.h"
#include "uikit/codepage.h"
#include "wavedit/ui/about_dialog.h"
#include "wavedit/ui/crash_report.h"
#include "wavedit/ui/fentaro_prompts.h"
#include "wavedit/ui/hex_view.h"

namespace fentaro {

CMainFrame* g_pMainFrame = nullptr;

namespace {

// Menu 128: popup, command number, text, handler.
struct MenuRow {
    const char* popup;
    int id;
    const char* text;
    void (CMainFrame::*handler)();
};
const MenuRow kMenu[] = {
    {"文件", ID_NEW_WAVE_FILE, "新建文件", &CMainFrame::OnNewWaveFile},
    {"文件", ID_OPEN_WAVE_FILE, "打开文件", &CMainFrame::OnOpenWaveFile},
    {"文件", ID_SAVE_WAVE_FILE, "保存文件", &CMainFrame::OnSaveWaveFile},
    {"波形编缉", ID_NEW_WAVE, "新建波形", &CMainFrame::OnNewWave},
    {"波形编缉", ID_CHANGE_WAVE, "编缉波形", &CMainFrame::OnChangeWave},
    {"波形编缉", ID_DELETE_WAVE, "删除波形", &CMainFrame::OnDeleteWave},
    {"波形编缉", ID_VISUAL_WAVE, "可视化修改波形", &CMainFrame::OnVisualWave},
    {"帮助(&H)", ID_APP_ABOUT, "关于 fentaro(&A)...", &CMainFrame::OnAppAbout},
};

// Accelerators 128. Only new, open and save have handlers; the others are
// taken from the keyboard and do nothing.
struct AcceleratorRow {
    QKeyCombination key;
    int id;
};
const AcceleratorRow kAccelerators[] = {
    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},         {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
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
} kIndicators[] = {{Qt::Key_CapsLock, "CAP"}, {Qt::Key_NumLock, "NUM"}, {Qt::Key_ScrollLock, "SCRL"}};

std::string FileBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A file without any write permission bit is read-only for every user, the
// superuser included.
bool CanReadAndWrite(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 &&
           access(path.c_str(), R_OK | W_OK) == 0;
}

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() {
        if (m_fd >= 0) close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

bool ReadAll(int fd, uint8_t* out, size_t size) {
    while (size > 0) {
        const ssize_t n = read(fd, out, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CMainFrame::CMainFrame(uikit::Prompts& prompts, QWidget* parent)
    : QMainWindow(parent), m_prompts(prompts) {
    g_pMainFrame = this;
    InstallCrashFilter();
    setWindowIcon(ProgramIcon());
    m_pHexView = new CHexEditView(m_table.m_image.data(), quorvel::kWaveImageSize, this);
    setCentralWidget(m_pHexView);
    BuildMenus();
    BuildAccelerators();
    BuildStatusBar();
    m_table.BuildWaveImage();
    m_doc.OnNewDocument();
    UpdateTitle();
    resize(800, 600);
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame() {
    if (g_pMainFrame == this) g_pMainFrame = nullptr;
}

void CMainFrame::BuildMenus() {
    QMenu* popup = nullptr;
    for (const MenuRow& row : kMenu) {
        const QString title = QString::fromUtf8(row.popup);
        if (!popup || popup->title() != title) popup = menuBar()->addMenu(title);
        QAction* action = popup->addAction(QString::fromUtf8(row.text));
        action->setData(row.id);
        connect(action, &QAction::triggered, this, row.handler);
        m_commands[row.id] = action;
    }
}

void CMainFrame::BuildAccelerators() {
    for (const AcceleratorRow& row : kAccelerators) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(row.key));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setData(row.id);
        const int id = row.id;
        connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
        addAction(action);
        m_commands.try_emplace(row.id, action);
    }
}

void CMainFrame::Dispatch(int id) {
    switch (id) {
    case ID_FILE_NEW: OnFileNew(); break;
    case ID_FILE_OPEN: OnFileOpen(); break;
    case ID_FILE_SAVE: OnFileSave(); break;
    default: break;  // print, undo, cut, copy, paste and the panes: nothing handles them
    }
}

void CMainFrame::BuildStatusBar() {
    auto* ready = new QLabel(QStringLiteral("就绪"));
    statusBar()->addWidget(ready, 1);
    for (int pane = 0; pane < 3; ++pane) {
        m_indicators[pane] = new QLabel;
        m_indicators[pane]->setMinimumWidth(
            m_indicators[pane]->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 8);
        m_indicators[pane]->setAlignment(Qt::AlignCenter);
        statusBar()->addPermanentWidget(m_indicators[pane]);
    }
}

QString CMainFrame::IndicatorText(int pane) const {
    return m_indicators[pane]->text();
}

// The lock states cannot be asked for; the panes follow the lock keys
// pressed while the program has the keyboard. A key that no widget takes
// passes every parent on its way up: it counts at its first receiver only.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        for (int pane = 0; pane < 3 && watched == first && !key->isAutoRepeat(); ++pane) {
            if (key->key() != kIndicators[pane].key) continue;
            m_locks[pane] = !m_locks[pane];
            m_indicators[pane]->setText(m_locks[pane] ? QString::fromLatin1(kIndicators[pane].text)
                                                      : QString());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QAction* CMainFrame::CommandAction(int id) const {
    const auto found = m_commands.find(id);
    return found == m_commands.end() ? nullptr : found->second;
}

void CMainFrame::ShowMessage(const std::string& text) {
    ShowProgramMessage(m_prompts, this, QString::fromStdString(text));
}

void CMainFrame::Message(const char* text) {
    ShowMessage(text);
}

void CMainFrame::UpdateTitle() {
    setWindowTitle(m_doc.GetTitle() + QStringLiteral(" - ") + QString::fromUtf8(kProgramTitle));
}

void CMainFrame::RepaintView() {
    m_pHexView->viewport()->update();
}

void CMainFrame::OnOpenWaveFile() {
    const QString path = m_prompts.OpenFile(this, QString::fromUtf8(kWaveFilter), uikit::OpenMode::kExistingFile);
    if (!path.isEmpty()) OpenWaveFile(path);
}

bool CMainFrame::OpenWaveFile(const QString& path) {
    const std::string file = FileBytes(path);
    if (!CanReadAndWrite(file)) {
        Message("文件可能被其它软件打开，无法读写！");
        return false;
    }
    const FileHandle handle(open(file.c_str(), O_RDWR | O_CLOEXEC));
    if (handle.Get() < 0) {
        Message("无法打开文件!");
        return false;
    }
    struct stat st {};
    std::array<uint8_t, quorvel::kWaveImageSize> image{};
    if (fstat(handle.Get(), &st) != 0 || st.st_size != quorvel::kWaveImageSize ||
        !ReadAll(handle.Get(), image.data(), image.size()) || image[0] != 0x20) {
        Message("文件格式不正确!");
        return false;
    }
    m_table.m_image = image;
    m_table.LoadWaveFiles(file, *this);
    RepaintView();
    return true;
}

bool CMainFrame::SaveWaveFiles(const QString& path) {
    const std::optional<std::string> stored = uikit::ToCodePage(path);
    if (!stored) {
        Message("文件路径中含有无法保存的字符!");
        return false;
    }
    if (stored->size() >= sizeof m_table.szSavePath) {
        Message("文件路径太长!");
        return false;
    }
    const std::string previous(quorvel::FixedText(m_table.szSavePath));
    quorvel::CopyFixedText(m_table.szSavePath, *stored);
    using Result = quorvel::CWaveTable::SaveResult;
    const Result result = m_table.SaveWaveFiles(FileBytes(path));
    if (result == Result::kImageFailed) {
        quorvel::CopyFixedText(m_table.szSavePath, previous);
        Message("创建文件失败!");
        return false;
    }
    if (result == Result::kIniFailed) Message("保存INI文件失败!");
    // The document's own file written anew is still its own: no question
    // before the next Ctrl+S.
    if (m_doc.Names(path)) m_doc.RememberFile();
    return true;
}

bool CMainFrame::MayReplace(const QString& path, bool askForOwnFile) {
    if (!Exists(FileBytes(path)) || (!askForOwnFile && m_doc.OwnsFile(path))) return true;
    return AskQuestion(m_prompts, this, QStringLiteral("该文件已经存在,是否覆盖"));
}

void CMainFrame::OnSaveWaveFile() {
    const QString path = m_prompts.SaveFile(this, QString(), QString::fromUtf8(kWaveFilter), QStringLiteral("bin"));
    if (path.isEmpty() || !MayReplace(path, true)) return;
    SaveWaveFiles(path);
}

void CMainFrame::OnNewWaveFile() {
    if (AskQuestion(m_prompts, this, QStringLiteral("是否保存当前文件"))) OnSaveWaveFile();
    m_table.ClearTable();
    m_table.BuildWaveImage();
    RepaintView();
}

void CMainFrame::OnAppAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMainFrame::OnFileNew() {
    m_doc.OnNewDocument();
    UpdateTitle();
}

void CMainFrame::OnFileOpen() {
    const QString path = m_prompts.OpenFile(this, QString::fromUtf8(kWaveFilter), uikit::OpenMode::kExistingFile);
    if (!path.isEmpty()) OpenDocumentFile(path);
}

bool CMainFrame::OpenDocumentFile(const QString& path) {
    if (!m_doc.OnOpenDocument(path)) return false;
    NameDocument(path);
    return true;
}

void CMainFrame::OnFileSave() {
    QString path = m_doc.GetPathName();
    if (path.isEmpty()) {
        path = m_prompts.SaveFile(this, m_doc.GetTitle(), QString::fromUtf8(kWaveFilter), QStringLiteral("bin"));
        if (path.isEmpty()) return;
    }
    if (!MayReplace(path, false) || !m_doc.OnSaveDocument(path)) return;
    NameDocument(path);
}

void CMainFrame::NameDocument(const QString& path) {
    m_doc.SetPathName(QFileInfo(path).absoluteFilePath());
    m_doc.RememberFile();
    UpdateTitle();
}

}  // namespace fentaro
