// Dialog units to pixels, as dialog templates lay out their controls: a
// horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>

class QWidget;

namespace uikit {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int X(int units) const { return (units * m_baseX + 2) / 4; }
    int Y(int units) const { return (units * m_baseY + 4) / 8; }
    // A control rectangle given as left, top, width, height in dialog units.
    QRect Rect(int left, int top, int width, int height) const { return QRect(X(left), Y(top), X(width), Y(height)); }
    // Places `control` at the rectangle and makes it that size.
    void Place(QWidget* control, int left, int top, int width, int height) const;
    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

private:
    int m_baseX;
    int m_baseY;
};

// The font dialogs are laid out with: 9-point, a face that has the Chinese
// glyphs of the interface texts.
QFont DialogFont();

}  // namespace uikit
