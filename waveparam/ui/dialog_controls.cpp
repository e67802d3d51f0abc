/*
 * Helpers that create labels, buttons and group boxes as children of an owner, which then owns
 * them, and place them by rectangles in dialog units that DialogUnits converts to pixels.
 */
#include "waveparam/ui/dialog_controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "uikit/dialog_units.h"

namespace lumidor {

QString ControlName(int id)
{
    // A control's ID becomes its object name as decimal text: 1001 gives "1001".
    return QString::number(id);
}

void SetControlId(QWidget* control, int id)
{
    control->setObjectName(ControlName(id));
}

void Place(const uikit::DialogUnits& units, QWidget* control, const DuRect& rect)
{
    units.Place(control, rect.x, rect.y, rect.width, rect.height);
}

QGroupBox* AddGroupBox(QWidget* owner, const uikit::DialogUnits& units, const QString& title,
                       const DuRect& rect)
{
    auto* box = new QGroupBox(title, owner);
    Place(units, box, rect);
    return box;
}

QLabel* AddLabel(QWidget* owner, const uikit::DialogUnits& units, const QString& text, const DuRect& rect)
{
    auto* label = new QLabel(text, owner);
    Place(units, label, rect);
    return label;
}

QPushButton* AddButton(QWidget* owner, const uikit::DialogUnits& units, int id, const QString& text,
                       const DuRect& rect)
{
    auto* button = new QPushButton(text, owner);
    SetControlId(button, id);
    Place(units, button, rect);
    return button;
}

void SetUpDialog(QWidget* dialog, const QString& caption, int width, int height)
{
    // The font is set first because the units below derive from it, so the fixed size uses the
    // same font as controls placed with units built from dialog->font().
    dialog->setFont(uikit::DialogFont());
    dialog->setWindowTitle(caption);
    const uikit::DialogUnits units(dialog->font());
    dialog->setFixedSize(units.X(width), units.Y(height));
}

}  // namespace lumidor
