/*
 * Reads the file name that follows "--screenshot" in the arguments and saves a grab of an already
 * shown window there as a PNG.
 */
#include "uikit/screenshot.h"

#include <QPixmap>
#include <QStringList>
#include <QWidget>

namespace uikit {

std::optional<QString> ScreenshotArgument(const QStringList& arguments) {
    const auto at = arguments.indexOf(QStringLiteral("--screenshot"));
    // A trailing flag with no name after it gives nothing.
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(at + 1);
}

bool SaveScreenshot(QWidget* window, const QString& path) { return window->grab().save(path, "PNG"); }

}  // namespace uikit
