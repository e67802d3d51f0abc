/*
 * Builds the fixed-size about dialog from rectangles in dialog units: the program icon at 32×32
 * pixels, a one-line label with the name and version, and an OK button that accepts the dialog.
 */
#include "waveparam/ui/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "uikit/dialog_controls.h"
#include "uikit/dialog_units.h"
#include "waveparam/ui/program_icon.h"

namespace lumidor {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    uikit::SetUpDialog(this, QStringLiteral("关于 lumidor"), 170, 62);
    const uikit::DialogUnits units(font());
    QLabel* icon = uikit::AddLabel(this, units, QString(), {14, 14, 21, 20});
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    uikit::AddLabel(this, units, QStringLiteral("lumidor，1.0 版"), {42, 14, 114, 10});
    QPushButton* ok = uikit::AddButton(this, units, uikit::kIdOk, QStringLiteral("确定"), {113, 41, 50, 14});
    // Made the default button, so Enter presses OK.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace lumidor
