// The node wizard: one page per node of a new or edited wave and a final
// page. Next stores each field into the staging slot as soon as it is taken;
// Finish tells the command to change the table.
#pragma once

#include <QWizard>
#include <QWizardPage>

#include "wavedit/model/wave_table.h"

class QLabel;
class QLineEdit;

namespace uikit {
class Prompts;
}

namespace fentaro {

// A node page or, for m_nStep beyond the node count, the final page.
class CNodePage : public QWizardPage {
    Q_OBJECT

public:
    QLabel* m_staticTitle;      // 1002
    QLineEdit* m_editData;      // 1003
    QLineEdit* m_editSampling;  // 1004
    QLabel* m_staticData;       // 1005
    QLabel* m_staticSampling;   // 1006
    QLineEdit* m_editOffset;    // 1007
    QLabel* m_staticOffset;     // 1008

    int m_nStep;  // 1-based page number
    int m_nData = 0;
    int m_nSampling = 0;
    int m_nOffset = 0;

    bool IsFinalPage() const { return m_nStep > m_wave.byNodeCount; }
    // Next on a node page (all three fields present?), Finish on the final page.
    bool validatePage() override;

protected:
    CNodePage(int step, quorvel::WAVE_RECORD& wave, const char* finalText, uikit::Prompts& prompts);

private:
    bool TakeField(QLineEdit* edit, int& member, uint16_t& slot, const char* missing);

    quorvel::WAVE_RECORD& m_wave;
    uikit::Prompts& m_prompts;
};

// Pages of the new-wave wizard: value and sampling start empty, the offset "0".
class CStep : public CNodePage {
    Q_OBJECT

public:
    CStep(int step, uikit::Prompts& prompts);
};

// Pages of the edit wizard: the fields show the wave's numbers.
class CEditStep : public CNodePage {
    Q_OBJECT

public:
    CEditStep(int step, uikit::Prompts& prompts);
};

// The wizard sheet; page 1 offers Next only, the final page Back and Finish.
class CWizard : public QWizard {
    Q_OBJECT

public:
    CWizard(const QString& caption, QWidget* parent);
};

}  // namespace fentaro
