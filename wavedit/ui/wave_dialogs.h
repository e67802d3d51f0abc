// The dialogs of the wave commands: the name and node count of a new or
// edited wave, and the choice of the wave to edit or delete. They fill the
// main frame's staging slots; the commands change the table.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace uikit {
class Prompts;
}

namespace fentaro {

// Name and node count (310 "新建波形", 315 "修改波形"), 163 x 137 units.
class CWaveNameDlg : public QDialog {
    Q_OBJECT

public:
    QLineEdit* m_editName;       // 1000
    QLineEdit* m_editNodeCount;  // 1001
    QPushButton* m_buttonOK;
    QPushButton* m_buttonCancel;

    std::string m_strWaveName;  // in the files' code page
    int m_nNodeCount = 0;

protected:
    // `editIndex`: the wave being edited, whose own name is allowed (-1 for
    // a new wave).
    CWaveNameDlg(const QString& title, int editIndex, uikit::Prompts& prompts, QWidget* parent);

private:
    void OnOK();

    int m_editIndex;
    uikit::Prompts& m_prompts;
};

class CNewWave : public CWaveNameDlg {
    Q_OBJECT

public:
    CNewWave(uikit::Prompts& prompts, QWidget* parent);
};

// Shows the name and node count of the frame's m_waveEdit.
class CFentaroDlg : public CWaveNameDlg {
    Q_OBJECT

public:
    CFentaroDlg(uikit::Prompts& prompts, QWidget* parent);
};

// A drop-down list of the waves in table order (311 "删除波形", 314 "修改波形").
class CWaveChoiceDlg : public QDialog {
    Q_OBJECT

public:
    QGroupBox* m_groupWave;
    QComboBox* m_comboWave;  // 1001
    QPushButton* m_buttonOK;
    QPushButton* m_buttonCancel;

    // The table index chosen with OK; none when the list was empty.
    std::optional<int> Chosen() const { return m_chosen; }

protected:
    CWaveChoiceDlg(const QString& title, const QString& group, QWidget* parent);
    // Copies wave `index` into the command's staging slot.
    virtual void Take(int index) = 0;

private:
    void OnOK();

    std::optional<int> m_chosen;
};

// Copies the chosen wave into m_waveEdit and its index into m_nEditIndex.
class CDlgFentaro : public CWaveChoiceDlg {
    Q_OBJECT

public:
    explicit CDlgFentaro(QWidget* parent);

protected:
    void Take(int index) override;
};

// Copies the chosen wave into m_waveDel.
class CDelWave : public CWaveChoiceDlg {
    Q_OBJECT

public:
    explicit CDelWave(QWidget* parent);

protected:
    void Take(int index) override;
};

// The wave names of the table as the screen shows them.
QStringList WaveNames();

}  // namespace fentaro
