// The program: runs the main dialog modally and ends when it closes. With
// "--screenshot FILE [--window main|headtype|dotmode|about|question|open]
// [PARAMS.ini]" it renders one window to a PNG instead, the main dialog by
// default, with the parameter file loaded and its first dot mode shown. It
// never waits for a person then: a message goes to standard error, the
// picture is still taken and the exit code is 3 (0 without a message, 1 when
// the picture cannot be written, 2 for an unknown window).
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
