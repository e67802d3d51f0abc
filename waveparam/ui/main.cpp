#include <QApplication>

#include "waveparam/ui/lumidor_app.h"
#include "waveparam/ui/program_icon.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(lumidor::ProgramIcon());
    return lumidor::CLumidorApp(QApplication::arguments()).Run();
}
