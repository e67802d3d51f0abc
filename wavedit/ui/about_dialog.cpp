/*
 * Draws the program's icon in code and builds the fixed-size about box, with positions given in
 * dialog units that scale with the dialog font.
 */
#include "wavedit/ui/about_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "uikit/dialog_units.h"

namespace fentaro {

QIcon ProgramIcon() {
    // A 32×32 white picture with a blue frame and baseline, and a red five-point wave drawn over
    // it with a 3-pixel pen.
    QPixmap picture(32, 32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QColor(0, 128, 255));
    painter.drawRect(0, 0, 31, 31);
    painter.drawLine(2, 22, 29, 22);
    painter.setPen(QPen(QColor(255, 0, 0), 3));
    const QPoint wave[] = {{4, 22}, {9, 8}, {15, 14}, {21, 6}, {27, 22}};
    painter.drawPolyline(wave, 5);
    return QIcon(picture);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于 fentaro"));
    setFont(uikit::DialogFont());
    // The font is set first so that the units are measured from the dialog font.
    const uikit::DialogUnits du(font());
    setFixedSize(du.X(170), du.Y(62));

    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    icon->setGeometry(du.X(14), du.Y(14), 32, 32);
    m_staticVersion = new QLabel(QStringLiteral("fentaro，1.0 版"), this);
    du.Place(m_staticVersion, 42, 14, 114, 8);
    m_staticNote = new QLabel(QStringLiteral("压电驱动波形编辑器"), this);
    du.Place(m_staticNote, 42, 26, 114, 8);
    m_buttonOK = new QPushButton(QStringLiteral("确定"), this);
    du.Place(m_buttonOK, 113, 41, 50, 14);
    // As the default button, OK also takes Enter.
    m_buttonOK->setDefault(true);
    connect(m_buttonOK, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace fentaro
