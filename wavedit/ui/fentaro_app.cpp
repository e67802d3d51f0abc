/*
 * Starts the editor. ParseCommandLine picks out the document and the screenshot options,
 * InitInstance chooses the prompts (real dialogs, or standard error when a screenshot is wanted),
 * builds the main frame and opens the document, and Run then either runs the event loop or renders
 * one window to a file and returns an exit code. RunCrashMessage is the separate process that only
 * shows a crash text.
 */
#include "wavedit/ui/fentaro_app.h"

#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>

#include "platform/crash_report.h"
#include "uikit/screenshot.h"
#include "uikit/translations.h"

namespace fentaro {

namespace {

// The windows the screenshot option can render besides the main window:
// what the file commands show, for a look at Qt's own texts.
std::unique_ptr<QWidget> StandardWindow(const QString& name, QWidget* frame) {
    // Returns null for any other name, including "main" and an empty one; the caller tells these
    // cases apart.
    const QString filter = QString::fromUtf8(kWaveFilter);
    if (name == QStringLiteral("question"))
        return uikit::YesNoCancelBox(frame, QString::fromUtf8(kQuestionCaption), QStringLiteral("是否保存当前文件"));
    if (name == QStringLiteral("open")) return uikit::OpenFileDialog(frame, filter, uikit::OpenMode::kExistingFile);
    if (name == QStringLiteral("save")) return uikit::SaveFileDialog(frame, QString(), filter, QStringLiteral("bin"));
    return nullptr;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    // Index 0 is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QStringLiteral("--screenshot") || argument == QStringLiteral("--window")) {
            // An option with no argument after it is dropped. Its value is consumed here, so
            // "--screenshot a.png" never makes a.png the document.
            if (i + 1 < arguments.size())
                (argument == QStringLiteral("--window") ? line.window : line.screenshot) = arguments.at(++i);
        } else if (argument.startsWith(QLatin1Char('-'))) {
            continue;  // other options of the platform or the framework
        } else if (line.document.isEmpty()) {
            line.document = argument;
        }
    }
    return line;
}

CfentaroApp::CfentaroApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(kProgramTitle));
    uikit::InstallQtTranslations(*this);
}

CfentaroApp::~CfentaroApp() = default;

bool CfentaroApp::InitInstance() {
    platform::InstallCrashFilter();
    m_commandLine = ParseCommandLine(arguments());
    if (m_commandLine.screenshot.isEmpty()) {
        m_prompts = std::make_unique<uikit::QtPrompts>();
    } else {
        // Kept as a non-owning pointer so RenderScreenshot can count what went to standard error;
        // it is set only in screenshot mode, the only mode that reads it.
        auto prompts = std::make_unique<uikit::StderrPrompts>();
        m_screenshotPrompts = prompts.get();
        m_prompts = std::move(prompts);
    }
    // Built after the prompts because the frame keeps a reference to them.
    m_frame = std::make_unique<CMainFrame>(*m_prompts);
    if (!m_commandLine.document.isEmpty()) m_frame->OpenDocumentFile(m_commandLine.document);
    m_frame->show();
    m_frame->centralWidget()->setFocus();
    return true;
}

int CfentaroApp::Run() { return m_commandLine.screenshot.isEmpty() ? exec() : RenderScreenshot(); }

int CfentaroApp::RenderScreenshot() {
    const QString& name = m_commandLine.window;
    std::unique_ptr<QWidget> other = StandardWindow(name, m_frame.get());
    // An empty name or "main" means the main frame.
    if (!name.isEmpty() && name != QStringLiteral("main") && !other) {
        std::fprintf(stderr, "fentaro: unknown window \"%s\" (main, question, open, save)\n", qPrintable(name));
        return kShotUnknownWindow;
    }
    QWidget* window = other ? other.get() : m_frame.get();
    window->show();
    // Lets the window be laid out and painted before it is captured.
    processEvents();
    if (!uikit::SaveScreenshot(window, m_commandLine.screenshot)) {
        std::fprintf(stderr, "fentaro: cannot write the screenshot %s\n", qPrintable(m_commandLine.screenshot));
        return kShotNotWritten;
    }
    // Exit code 3 when any message went to standard error during the run, else 0.
    return m_screenshotPrompts->Written() > 0 ? kShotWithMessages : kShotTaken;
}

void ShowCrashMessage(uikit::Prompts& prompts, const QString& text) {
    prompts.Message(nullptr, QString::fromUtf8(kCrashCaption), text, uikit::MessageKind::Error);
}

int RunCrashMessage(int argc, char** argv) {
    QApplication app(argc, argv);
    uikit::InstallQtTranslations(app);
    uikit::QtPrompts prompts;
    // argv[1] is "--crash-message", so argv[2] is the text to show.
    ShowCrashMessage(prompts, QString::fromUtf8(argv[2]));
    return 0;
}

}  // namespace fentaro
