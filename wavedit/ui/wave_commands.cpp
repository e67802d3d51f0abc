// The commands of the menu "波形编缉": each runs its dialogs, which fill a
// staging slot, lets one table operation change the table (which marks the
// document modified), repaints the view and clears the slot, however the
// dialogs ended.
#include <QString>
#include <cstring>

#include "common/fixed_text.h"
#include "wavedit/model/wave_checks.h"
#include "wavedit/ui/fentaro_prompts.h"
#include "wavedit/ui/hex_view.h"
#include "wavedit/ui/main_frame.h"
#include "wavedit/ui/visual_wave.h"
#include "wavedit/ui/wave_dialogs.h"
#include "wavedit/ui/wave_wizard.h"

namespace fentaro {

namespace {

void Clear(quorvel::WAVE_RECORD& slot) {
    std::memset(&slot, 0, sizeof slot);
}

// Copies the dialog's accepted name and node count into a staging slot.
void Stage(quorvel::WAVE_RECORD& slot, const CWaveNameDlg& dialog) {
    quorvel::CopyFixedText(slot.szWaveName, dialog.m_strWaveName);
    slot.byNodeCount = static_cast<uint8_t>(dialog.m_nNodeCount);
}

}  // namespace

bool CMainFrame::RunWizard(bool edit) {
    m_bWizardFinished = false;
    const quorvel::WAVE_RECORD& wave = edit ? m_table.m_waveEdit : m_table.m_waveNew;
    const int nodes = std::min<int>(wave.byNodeCount, quorvel::kMaxNodes);
    CNodePage** pages = edit ? m_pEditPages : m_pNewPages;
    CWizard wizard(edit ? QStringLiteral("修改波形向导 ") : QStringLiteral("新建波形向导 "), this);
    m_pWizard = &wizard;
    for (int i = 1; i <= nodes + 1; ++i) {
        pages[i - 1] = edit ? static_cast<CNodePage*>(new CEditStep(i, m_prompts))
                            : static_cast<CNodePage*>(new CStep(i, m_prompts));
        wizard.addPage(pages[i - 1]);
    }
    wizard.exec();
    m_pWizard = nullptr;
    std::fill(pages, pages + quorvel::kMaxNodes + 1, nullptr);
    return m_bWizardFinished;
}

void CMainFrame::OnNewWave() {
    const std::string refusal = quorvel::RefuseNewWave(m_table);
    if (!refusal.empty()) {
        ShowProgramMessage(m_prompts, this, QString::fromStdString(refusal));
        return;
    }
    CNewWave dialog(m_prompts, this);
    if (dialog.exec() == QDialog::Accepted) {
        Stage(m_table.m_waveNew, dialog);
        if (RunWizard(false) && m_table.AppendWave()) SetModified();
    }
    RepaintView();
    Clear(m_table.m_waveNew);
}

void CMainFrame::OnChangeWave() {
    CDlgFentaro choice(this);
    if (choice.exec() == QDialog::Accepted && choice.Chosen()) {
        CFentaroDlg dialog(m_prompts, this);
        if (dialog.exec() == QDialog::Accepted) {
            Stage(m_table.m_waveEdit, dialog);
            if (RunWizard(true) && m_table.CommitEditedWave()) SetModified();
        }
    }
    RepaintView();
    Clear(m_table.m_waveEdit);
}

void CMainFrame::OnDeleteWave() {
    CDelWave choice(this);
    if (choice.exec() == QDialog::Accepted && choice.Chosen() && m_table.RemoveWave()) SetModified();
    RepaintView();
    Clear(m_table.m_waveDel);
}

void CMainFrame::OnVisualWave() {
    CVisualFentaro dialog(this);
    dialog.exec();
}

}  // namespace fentaro
