// Start-up of the waveform editor: the application object, the command line
// and the fresh process that tells the user about a crash.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <memory>

#include "wavedit/ui/fentaro_prompts.h"
#include "wavedit/ui/main_frame.h"

namespace fentaro {

// The command line as a document program reads it: the first argument that
// is not an option names the document; "--screenshot FILE" renders the
// window instead of running it.
struct CommandLine {
    QString document;
    QString screenshot;
};
CommandLine ParseCommandLine(const QStringList& arguments);

class CfentaroApp : public QApplication {
    Q_OBJECT

public:
    CfentaroApp(int& argc, char** argv);
    ~CfentaroApp() override;

    // Builds and shows the main window and processes the command line.
    bool InitInstance();
    // Runs the event loop, or writes the screenshot and ends.
    int Run();

    CMainFrame* Frame() { return m_frame.get(); }

private:
    FentaroPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
    CommandLine m_commandLine;
};

// "fentaro --crash-message TEXT": shows TEXT with the caption "出错信息".
int ShowCrashMessage(int argc, char** argv);

}  // namespace fentaro
