// The about box: the program's icon, name and version.
#pragma once

#include <QDialog>
#include <QIcon>

class QLabel;
class QPushButton;

namespace fentaro {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* m_staticVersion;
    QLabel* m_staticNote;
    QPushButton* m_buttonOK;
};

// A small drawn wave: the window's and the about box's icon.
QIcon ProgramIcon();

}  // namespace fentaro
