#include "wavedit/ui/fentaro_app.h"

#include "uikit/screenshot.h"
#include "wavedit/ui/crash_report.h"

namespace fentaro {

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QStringLiteral("--screenshot")) {
            if (i + 1 < arguments.size()) line.screenshot = arguments.at(++i);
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
}

CfentaroApp::~CfentaroApp() = default;

bool CfentaroApp::InitInstance() {
    InstallCrashFilter();
    m_commandLine = ParseCommandLine(arguments());
    m_frame = std::make_unique<CMainFrame>(m_prompts);
    if (!m_commandLine.document.isEmpty()) {
        // The picture shows the file's waves; a running program only takes
        // the file's name, as a document program's open command does.
        if (!m_commandLine.screenshot.isEmpty()) m_frame->OpenWaveFile(m_commandLine.document);
        m_frame->OpenDocumentFile(m_commandLine.document);
    }
    m_frame->show();
    m_frame->centralWidget()->setFocus();
    return true;
}

int CfentaroApp::Run() {
    if (m_commandLine.screenshot.isEmpty()) return exec();
    processEvents();
    return uikit::SaveScreenshot(m_frame.get(), m_commandLine.screenshot) ? 0 : 1;
}

int ShowCrashMessage(int argc, char** argv) {
    QApplication app(argc, argv);
    uikit::QtPrompts(QString::fromUtf8(kCrashCaption))
        .Message(nullptr, QString::fromUtf8(argv[2]), uikit::MessageKind::Error);
    return 0;
}

}  // namespace fentaro
