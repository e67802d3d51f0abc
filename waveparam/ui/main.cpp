/*
 * Creates the Qt application, installs Qt's translations and the program icon, then returns
 * CLumidorApp::Run's exit code.
 */
#include <QApplication>

#include "uikit/translations.h"
#include "waveparam/ui/lumidor_app.h"
#include "waveparam/ui/program_icon.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    uikit::InstallQtTranslations(app);
    QApplication::setWindowIcon(lumidor::ProgramIcon());
    return lumidor::CLumidorApp(QApplication::arguments()).Run();
}
