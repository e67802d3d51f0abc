#include "uikit/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

namespace uikit {

bool InstallQtTranslations(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Owned by the application: it translates for as long as the program runs.
    auto* translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder) || !QCoreApplication::installTranslator(translator)) {
        std::fprintf(stderr, "cannot load Qt's translations qtbase_zh_CN from %s\n", folder.toLocal8Bit().constData());
        delete translator;
        return false;
    }
    return true;
}

}  // namespace uikit
