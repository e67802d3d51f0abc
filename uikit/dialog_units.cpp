#include "uikit/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

namespace uikit {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded, as the dialog
    // manager measures it.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    m_baseY = metrics.height();
    if (m_baseX <= 0) m_baseX = 1;
    if (m_baseY <= 0) m_baseY = 1;
}

void DialogUnits::Place(QWidget* control, int left, int top, int width, int height) const {
    control->setGeometry(Rect(left, top, width, height));
}

QFont DialogFont() {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSize(9);
    return font;
}

}  // namespace uikit
