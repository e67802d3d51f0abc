// The two panels that show one dot mode's drive parameters as hexadecimal
// edit boxes and write what the user typed back into it: CDlgHeadParamSpt for
// the Spt family, CDlgHeadParamEpson for the Epson family. Both build their
// edit boxes from the model's field table; only the positions are their own.
#pragma once

#include <QWidget>
#include <vector>

#include "waveparam/model/dot_mode_fields.h"
#include "waveparam/model/print_wave_param.h"

namespace lumidor {

class CHexEdit;

// Where a field's edit box stands: its top-left corner in dialog units.
struct PanelSpot {
    const quorvel::DotModeField* field;
    int x;
    int y;
};

class CDlgHeadParamPanel : public QWidget {
    Q_OBJECT

public:
    ~CDlgHeadParamPanel() override;

    // Writes every edit box back into the linked dot mode (the low 8, 16 or
    // 32 bits of its value; text that does not scan gives 0). Nothing happens
    // when no dot mode is linked.
    void StoreParam();
    void EnableAllEdits(bool enable);
    void Unlink() { m_pParam = nullptr; }
    // Unlinks and empties and disables every edit box: the panel then shows
    // no dot mode, and nothing typed can reach one.
    void ShowNoDotMode();

    const quorvel::DOT_MODE_PARAM* LinkedParam() const { return m_pParam; }

signals:
    // The user changed the text of an edit box that shows a dot mode.
    void Edited();

public:
    CHexEdit* Edit(int controlId) const;
    int EditCount() const { return static_cast<int>(m_edits.size()); }

protected:
    CDlgHeadParamPanel(QWidget* parent, int templateId, std::vector<PanelSpot> spots, int editWidth);

    // Links the dot mode and fills every edit box with its field.
    void Link(quorvel::DOT_MODE_PARAM& param);

    struct Bound {
        const quorvel::DotModeField* field;
        CHexEdit* edit;
    };
    const std::vector<Bound>& Edits() const { return m_edits; }

private:
    void OnKillfocusEdit(CHexEdit* edit);
    // Enter: the value is normalised and written into the dot mode.
    void OnConfirmEdit(CHexEdit* edit);
    const Bound* Find(const CHexEdit* edit) const;

    std::vector<Bound> m_edits;
    quorvel::DOT_MODE_PARAM* m_pParam = nullptr;
};

class CDlgHeadParamSpt : public CDlgHeadParamPanel {
    Q_OBJECT

public:
    explicit CDlgHeadParamSpt(QWidget* parent);
    // Links the dot mode, fills every edit box and lets all be edited.
    void DisplayParam(quorvel::DOT_MODE_PARAM* param);
};

class CDlgHeadParamEpson : public CDlgHeadParamPanel {
    Q_OBJECT

public:
    explicit CDlgHeadParamEpson(QWidget* parent);
    // Links the dot mode, fills every edit box and lets only the fields of
    // the head type ID's set be edited.
    void DisplayParam(quorvel::DOT_MODE_PARAM* param, int32_t headTypeId);
};

}  // namespace lumidor
