// "--screenshot FILE": render a window to a PNG so what a person sees can be
// looked at without a screen.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace uikit {

// The FILE after "--screenshot" in the arguments, if present.
std::optional<QString> ScreenshotArgument(const QStringList& arguments);

// Renders `window` (already shown) to `path`; false when it cannot be saved.
bool SaveScreenshot(QWidget* window, const QString& path);

}  // namespace uikit
