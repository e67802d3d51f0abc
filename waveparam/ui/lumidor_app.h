// The program: runs the main dialog modally and ends when it closes. With
// "--screenshot FILE [--window main|headtype|dotmode|about] [PARAMS.ini]" it
// renders one window to a PNG instead, the main dialog by default, with the
// parameter file loaded and its first dot mode shown.
#pragma once

#include <QStringList>

namespace lumidor {

class CLumidorApp {
public:
    explicit CLumidorApp(QStringList arguments) : m_arguments(std::move(arguments)) {}

    // The program's exit code.
    int Run();

private:
    int RenderScreenshot(const QString& path);

    QStringList m_arguments;
};

}  // namespace lumidor
