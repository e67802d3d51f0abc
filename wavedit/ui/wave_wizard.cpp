/*
 * Provides wizard pages that each edit one node of a staging record, m_waveNew for CStep and
 * m_waveEdit for CEditStep. On the page IsFinalPage reports as final, only the title with the
 * success text stays visible. Leaving a node page through validatePage writes the three typed
 * numbers into the record in field order and stops at the first empty field. Validating the final
 * page sets the main frame's m_bWizardFinished, which is how RunWizard learns the wizard ended
 * with Finish. The two page classes differ only in the record they bind, their final text and the
 * starting field text.
 */
#include "wavedit/ui/wave_wizard.h"

#include <QLabel>
#include <QLineEdit>

#include "common/c_number.h"
#include "uikit/dialog_controls.h"
#include "uikit/dialog_units.h"
#include "wavedit/ui/fentaro_prompts.h"
#include "wavedit/ui/main_frame.h"

namespace fentaro {

namespace {

QLineEdit* NewEdit(QWidget* page, const uikit::DialogUnits& du, int x, int y) {
    auto* edit = new QLineEdit(page);
    du.Place(edit, x, y, 54, 14);
    return edit;
}

}  // namespace

CNodePage::CNodePage(int step, quorvel::WAVE_RECORD& wave, const char* finalText, uikit::Prompts& prompts)
    : m_nStep(step), m_wave(wave), m_prompts(prompts) {
    setFont(uikit::DialogFont());
    const uikit::DialogUnits du(font());
    setMinimumSize(du.X(314), du.Y(146));
    m_staticTitle = uikit::AddLabel(this, du, QString(), {124, 15, 89, 8});
    uikit::SetControlId(m_staticTitle, 1002);
    m_staticData = uikit::AddLabel(this, du, QStringLiteral("波形数据:"), {96, 43, 39, 8});
    m_editData = NewEdit(this, du, 145, 40);
    uikit::SetControlId(m_editData, 1003);
    m_staticSampling = uikit::AddLabel(this, du, QStringLiteral("波形采样:"), {96, 70, 39, 8});
    m_editSampling = NewEdit(this, du, 146, 66);
    uikit::SetControlId(m_editSampling, 1004);
    m_staticOffset = uikit::AddLabel(this, du, QStringLiteral("波形偏移平率:"), {81, 93, 53, 8});
    m_editOffset = NewEdit(this, du, 145, 89);
    uikit::SetControlId(m_editOffset, 1007);
    // The final page keeps only its title; the data, sampling and offset controls and their labels
    // are hidden.
    if (IsFinalPage()) {
        m_staticTitle->setText(QString::fromUtf8(finalText));
        for (QWidget* control : {static_cast<QWidget*>(m_editData), static_cast<QWidget*>(m_editSampling),
                                 static_cast<QWidget*>(m_editOffset), static_cast<QWidget*>(m_staticData),
                                 static_cast<QWidget*>(m_staticSampling), static_cast<QWidget*>(m_staticOffset)})
            control->hide();
    } else {
        // Steps are numbered from 1, so step 1 edits node index 0.
        m_staticTitle->setText(QStringLiteral("第%1个节点:").arg(step));
    }
}

bool CNodePage::TakeField(QLineEdit* edit, int& member, uint16_t& slot, const char* missing) {
    // Only empty text is refused here; any other text is read as atoi reads it, with saturation.
    if (edit->text().isEmpty()) {
        ShowProgramMessage(m_prompts, this, QString::fromUtf8(missing));
        edit->setFocus();
        return false;
    }
    member = quorvel::AtoiSaturated(edit->text().toStdString());
    slot = static_cast<uint16_t>(member);  // cut to 16 bits: 70000 gives 4464, -1 gives 65535
    return true;
}

bool CNodePage::validatePage() {
    if (IsFinalPage()) {
        g_pMainFrame->m_bWizardFinished = true;
        return true;
    }
    const int k = m_nStep - 1;
    // nValueOffset is a signed 16-bit field. It passes through uint16_t so that TakeField's one
    // slot type fits all three fields; for example, -5 becomes 65531 and is cast back to -5.
    uint16_t offset = static_cast<uint16_t>(m_wave.nValueOffset[k]);
    // The && chain stops at the first missing field. Fields before it have already been written
    // into the record even though the page is refused.
    const bool taken = TakeField(m_editData, m_nData, m_wave.wValue[k], "请输入波形的数据!") &&
                       TakeField(m_editSampling, m_nSampling, m_wave.wSampling[k], "请输入波形的采样值!") &&
                       TakeField(m_editOffset, m_nOffset, offset, "请输入波形的偏移平率值!");
    // If the offset field was never reached, offset still holds the record's old value, so this
    // write leaves it unchanged.
    m_wave.nValueOffset[k] = static_cast<int16_t>(offset);
    return taken;
}

CStep::CStep(int step, uikit::Prompts& prompts)
    : CNodePage(step, g_pMainFrame->Table().m_waveNew, "新建波形成功!", prompts) {
    // New-wave node pages start with an offset of 0 and empty data and sampling fields.
    if (!IsFinalPage()) m_editOffset->setText(QStringLiteral("0"));
}

CEditStep::CEditStep(int step, uikit::Prompts& prompts)
    : CNodePage(step, g_pMainFrame->Table().m_waveEdit, "修改波形成功!", prompts) {
    if (IsFinalPage()) return;
    const quorvel::WAVE_RECORD& wave = g_pMainFrame->Table().m_waveEdit;
    // Edit pages prefill from the staging record; the offset is shown signed.
    m_editData->setText(QString::number(wave.wValue[step - 1]));
    m_editSampling->setText(QString::number(wave.wSampling[step - 1]));
    m_editOffset->setText(QString::number(wave.nValueOffset[step - 1]));
}

CWizard::CWizard(const QString& caption, QWidget* parent) : QWizard(parent) {
    setWindowTitle(caption);
    setWizardStyle(QWizard::ClassicStyle);
    // With NoDefaultButton off, the wizard keeps a default button, so Enter activates it.
    setOption(QWizard::NoDefaultButton, false);
}

}  // namespace fentaro
