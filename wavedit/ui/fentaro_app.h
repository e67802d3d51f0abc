// Start-up of the waveform editor: the application object, the command line
// and the fresh process that tells the user about a crash.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <memory>

#include "uikit/prompts.h"
#include "wavedit/ui/main_frame.h"

namespace fentaro {

// The command line as a document program reads it: the first argument that
// is not an option names the document; "--screenshot FILE" renders the
// window instead of running it, "--window NAME" another window than the main
// one (question, open, save).
struct CommandLine {
    QString document;
    QString screenshot;
    QString window;
};
CommandLine ParseCommandLine(const QStringList& arguments);

// Exit codes of the screenshot option.
enum ScreenshotExit : int {
    kShotTaken = 0,
    kShotNotWritten = 1,
    kShotUnknownWindow = 2,
    kShotWithMessages = 3,  // taken, but the program had something to say (on standard error)
};

class CfentaroApp : public QApplication {
    Q_OBJECT

public:
    // Also loads Qt's Chinese translations.
    CfentaroApp(int& argc, char** argv);
    ~CfentaroApp() override;

    // Builds and shows the main window and processes the command line.
    bool InitInstance();
    // Runs the event loop, or writes the screenshot and ends.
    int Run();

    CMainFrame* Frame() { return m_frame.get(); }

private:
    int RenderScreenshot();

    CommandLine m_commandLine;
    // Real dialogs; with the screenshot option, nothing that waits for a
    // person: messages go to standard error.
    std::unique_ptr<uikit::Prompts> m_prompts;
    uikit::StderrPrompts* m_screenshotPrompts = nullptr;
    std::unique_ptr<CMainFrame> m_frame;
};

inline constexpr char kCrashCaption[] = "出错信息";

// Shows a crash message with the caption "出错信息" and the OK button.
void ShowCrashMessage(uikit::Prompts& prompts, const QString& text);
// "fentaro --crash-message TEXT": the fresh process that shows TEXT.
int RunCrashMessage(int argc, char** argv);

}  // namespace fentaro
