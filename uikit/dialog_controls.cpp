/*
 * Creates dialog controls as children of their owner and sizes them from dialog-unit rectangles
 * through DialogUnits. Each control with an ID gets that number as its Qt object name, which is
 * how FindControl looks it up.
 */
#include "uikit/dialog_controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "uikit/dialog_units.h"

namespace uikit {

// The object name is the ID in decimal, e.g. 1022 becomes "1022".
QString ControlName(int id) { return QString::number(id); }

void SetControlId(QWidget* control, int id) { control->setObjectName(ControlName(id)); }

void Place(const DialogUnits& units, QWidget* control, const DuRect& rect) {
    units.Place(control, rect.x, rect.y, rect.width, rect.height);
}

QGroupBox* AddGroupBox(QWidget* owner, const DialogUnits& units, const QString& title, const DuRect& rect) {
    auto* box = new QGroupBox(title, owner);
    Place(units, box, rect);
    return box;
}

QLabel* AddLabel(QWidget* owner, const DialogUnits& units, const QString& text, const DuRect& rect) {
    auto* label = new QLabel(text, owner);
    Place(units, label, rect);
    return label;
}

QPushButton* AddButton(QWidget* owner, const DialogUnits& units, int id, const QString& text, const DuRect& rect) {
    auto* button = new QPushButton(text, owner);
    SetControlId(button, id);
    Place(units, button, rect);
    return button;
}

void SetUpDialog(QWidget* dialog, const QString& caption, int width, int height) {
    dialog->setFont(DialogFont());
    dialog->setWindowTitle(caption);
    const DialogUnits units(dialog->font());
    // The units come from the font set just above, so the font must be set before the size is
    // worked out.
    dialog->setFixedSize(units.X(width), units.Y(height));
}

}  // namespace uikit
