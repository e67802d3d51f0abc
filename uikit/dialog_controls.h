// Dialog controls placed from their dialog-unit rectangles and found by their
// dialog control IDs, kept as object names, so the code and the tests speak
// of "list 1000" or "edit 1022" as the dialogs do.
#pragma once

#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

namespace uikit {

class DialogUnits;

// IDs the platform gives the OK and Cancel buttons.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// A rectangle in dialog units.
struct DuRect {
    int x;
    int y;
    int width;
    int height;
};

QString ControlName(int id);

// Gives `control` its ID.
void SetControlId(QWidget* control, int id);

// The control with this ID among the direct children of `owner` (the panels'
// edit boxes reuse IDs of the main dialog, so the search never descends).
template <class T>
T* FindControl(const QWidget* owner, int id) {
    return owner->findChild<T*>(ControlName(id), Qt::FindDirectChildrenOnly);
}

void Place(const DialogUnits& units, QWidget* control, const DuRect& rect);
QGroupBox* AddGroupBox(QWidget* owner, const DialogUnits& units, const QString& title, const DuRect& rect);
QLabel* AddLabel(QWidget* owner, const DialogUnits& units, const QString& text, const DuRect& rect);
QPushButton* AddButton(QWidget* owner, const DialogUnits& units, int id, const QString& text, const DuRect& rect);

// Gives a dialog the dialog font, its caption and its fixed size.
void SetUpDialog(QWidget* dialog, const QString& caption, int width, int height);

}  // namespace uikit
