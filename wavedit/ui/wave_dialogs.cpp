/*
 * Builds the wave dialogs at dialog-unit positions and moves their input into the main frame's
 * table through g_pMainFrame. CWaveNameDlg's OK handler converts the name to the files' code page
 * and checks the name and count against the table. On a refusal it shows the message and focuses
 * the named field; otherwise it stores the name and count and accepts. CWaveChoiceDlg lists the
 * table's names in table order, so a list index is a table index. On OK it hands the chosen index
 * to the subclass's Take, which copies that wave into a staging slot.
 */
#include "wavedit/ui/wave_dialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "common/fixed_text.h"
#include "uikit/codepage.h"
#include "uikit/dialog_controls.h"
#include "uikit/dialog_units.h"
#include "uikit/prompts.h"
#include "wavedit/model/wave_checks.h"
#include "wavedit/ui/main_frame.h"

namespace fentaro {

namespace {

// OK at 25,100 and Cancel at 91,100, both 50 x 14, on a 163 x 137 dialog.
void PlaceButtons(QDialog* dialog, const uikit::DialogUnits& du, QPushButton*& ok, QPushButton*& cancel) {
    dialog->setFixedSize(du.X(163), du.Y(137));
    ok = new QPushButton(QStringLiteral("确定"), dialog);
    du.Place(ok, 25, 100, 50, 14);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("取消"), dialog);
    du.Place(cancel, 91, 100, 50, 14);
    // Only Cancel is connected here. Each dialog connects OK to its own handler, which decides
    // whether to accept.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

}  // namespace

QStringList WaveNames() {
    QStringList names;
    const quorvel::CWaveTable& table = g_pMainFrame->Table();
    // Both the count and kMaxWaves bound the loop, so a count above the array size cannot read
    // past it.
    for (int i = 0; i < table.uiWaveCount && i < quorvel::kMaxWaves; ++i)
        names << uikit::FromCodePage(std::string(quorvel::FixedText(table.m_arrWave[i].szWaveName)));
    return names;
}

CWaveNameDlg::CWaveNameDlg(const QString& title, int editIndex, uikit::Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_editIndex(editIndex), m_prompts(prompts) {
    setWindowTitle(title);
    setFont(uikit::DialogFont());
    const uikit::DialogUnits du(font());
    uikit::AddLabel(this, du, QStringLiteral("波形名字:"), {31, 34, 42, 8});
    m_editName = new QLineEdit(this);
    du.Place(m_editName, 82, 30, 56, 14);
    uikit::AddLabel(this, du, QStringLiteral("节点个数:"), {31, 60, 42, 8});
    m_editNodeCount = new QLineEdit(this);
    du.Place(m_editNodeCount, 82, 57, 56, 14);
    PlaceButtons(this, du, m_buttonOK, m_buttonCancel);
    connect(m_buttonOK, &QPushButton::clicked, this, &CWaveNameDlg::OnOK);
    m_editName->setFocus();
}

void CWaveNameDlg::OnOK() {
    // The name is nullopt when the code page cannot hold the text; the check receives it as it is.
    const std::optional<std::string> name = uikit::ToCodePage(m_editName->text());
    const quorvel::WaveCheck check =
        quorvel::CheckWaveNameAndCount(g_pMainFrame->Table(), name, m_editNodeCount->text().toStdString(), m_editIndex);
    if (!check.message.empty()) {
        ShowProgramMessage(m_prompts, this, QString::fromStdString(check.message));
        (check.focus == quorvel::WaveDialogField::kName ? m_editName : m_editNodeCount)->setFocus();
        return;
    }
    // The converted name and the count the check parsed become the dialog's result.
    m_strWaveName = *name;
    m_nNodeCount = check.nodeCount;
    accept();
}

CNewWave::CNewWave(uikit::Prompts& prompts, QWidget* parent)
    : CWaveNameDlg(QStringLiteral("新建波形"), -1, prompts, parent) {}

CFentaroDlg::CFentaroDlg(uikit::Prompts& prompts, QWidget* parent)
    : CWaveNameDlg(QStringLiteral("修改波形"), g_pMainFrame->Table().m_nEditIndex, prompts, parent) {
    const quorvel::WAVE_RECORD& wave = g_pMainFrame->Table().m_waveEdit;
    // The fields start from the staging copy, not from the table entry.
    m_editName->setText(uikit::FromCodePage(std::string(quorvel::FixedText(wave.szWaveName))));
    m_editNodeCount->setText(QString::number(wave.byNodeCount));
}

CWaveChoiceDlg::CWaveChoiceDlg(const QString& title, const QString& group, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    setFont(uikit::DialogFont());
    const uikit::DialogUnits du(font());
    m_groupWave = new QGroupBox(group, this);
    du.Place(m_groupWave, 26, 33, 112, 33);
    m_comboWave = new QComboBox(this);
    m_comboWave->setGeometry(du.X(42), du.Y(46), du.X(81), m_comboWave->sizeHint().height());
    m_comboWave->addItems(WaveNames());
    m_comboWave->setCurrentIndex(m_comboWave->count() > 0 ? 0 : -1);
    PlaceButtons(this, du, m_buttonOK, m_buttonCancel);
    connect(m_buttonOK, &QPushButton::clicked, this, &CWaveChoiceDlg::OnOK);
}

void CWaveChoiceDlg::OnOK() {
    const int index = m_comboWave->currentIndex();
    // An empty list gives -1. Take is then skipped and Chosen() stays empty, yet the dialog still
    // accepts, so callers must test Chosen().
    if (index >= 0) {
        m_chosen = index;
        Take(index);
    }
    accept();
}

CDlgFentaro::CDlgFentaro(QWidget* parent)
    : CWaveChoiceDlg(QStringLiteral("修改波形"), QStringLiteral("选择要修改的波形"), parent) {}

void CDlgFentaro::Take(int index) {
    quorvel::CWaveTable& table = g_pMainFrame->Table();
    table.m_nEditIndex = index;
    // The whole record is copied, so the wizard's changes stay in m_waveEdit until the table
    // commits them.
    table.m_waveEdit = table.m_arrWave[index];
}

CDelWave::CDelWave(QWidget* parent)
    : CWaveChoiceDlg(QStringLiteral("删除波形"), QStringLiteral("选择要删除的波形"), parent) {}

void CDelWave::Take(int index) {
    quorvel::CWaveTable& table = g_pMainFrame->Table();
    // Only the record is staged for deletion here; the index is not recorded.
    table.m_waveDel = table.m_arrWave[index];
}

}  // namespace fentaro
