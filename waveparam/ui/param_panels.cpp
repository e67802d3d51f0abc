#include "waveparam/ui/param_panels.h"

#include <QLabel>
#include <algorithm>
#include <string>

#include "uikit/dialog_controls.h"
#include "uikit/dialog_units.h"
#include "waveparam/model/hex_field.h"
#include "waveparam/ui/hex_edit.h"

namespace lumidor {

using quorvel::DOT_MODE_PARAM;
using quorvel::DotModeField;

namespace {

// Size of both panel templates and height of every edit box, dialog units.
constexpr int kPanelWidth = 299;
constexpr int kPanelHeight = 287;
constexpr int kEditHeight = 14;
constexpr int kLabelGap = 2;

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// Spt panel, template 103: three rows at the top, then three columns (act-on,
// act-off, inact) of twelve rows that alternate a phase's start and end.
struct KeyedSpot {
    const char* key;
    int x;
    int y;
};

constexpr KeyedSpot kSptTopRows[] = {
    {"pck_cfg_num", 59, 2}, {"cyc_mask", 158, 2}, {"g_level", 252, 2}, {"drop_0", 59, 19},
    {"drop_1", 158, 19},    {"drop_2", 252, 19},  {"drop_3", 59, 36},  {"drop_tick", 158, 36},
};

struct PhaseColumn {
    quorvel::PhaseValue start;
    quorvel::PhaseValue end;
    int x;
};

constexpr PhaseColumn kSptPhaseColumns[] = {
    {quorvel::PhaseValue::kActOnStart, quorvel::PhaseValue::kActOnEnd, 59},
    {quorvel::PhaseValue::kActOffStart, quorvel::PhaseValue::kActOffEnd, 158},
    {quorvel::PhaseValue::kInactStart, quorvel::PhaseValue::kInactEnd, 252},
};
constexpr int kSptPhaseTop = 61;
constexpr int kSptRowStep = 16;
constexpr int kSptEditWidth = 40;

const DotModeField& FieldOf(const std::string& key) {
    const DotModeField* field = quorvel::FindDotModeField(key);
    Q_ASSERT(field != nullptr);
    return *field;
}

std::vector<PanelSpot> SptSpots() {
    std::vector<PanelSpot> spots;
    for (const KeyedSpot& spot : kSptTopRows) spots.push_back({&FieldOf(spot.key), spot.x, spot.y});
    for (const PhaseColumn& column : kSptPhaseColumns) {
        for (int phase = 0; phase < quorvel::kPhaseCount; ++phase) {
            const int startY = kSptPhaseTop + 2 * kSptRowStep * phase;
            spots.push_back({&quorvel::PhaseField(column.start, phase), column.x, startY});
            spots.push_back({&quorvel::PhaseField(column.end, phase), column.x, startY + kSptRowStep});
        }
    }
    return spots;
}

// Epson panel, template 104: the edit boxes in control ID order, row by row
// in two columns.
constexpr int kEpsonColumnX[] = {79, 221};
constexpr int kEpsonTop = 2;
constexpr int kEpsonRowStep = 23;
constexpr int kEpsonEditWidth = 64;

std::vector<PanelSpot> EpsonSpots() {
    std::vector<const DotModeField*> fields;
    for (const DotModeField& field : quorvel::DotModeFields()) {
        if (field.family == quorvel::HEAD_FAMILY_EPSON) fields.push_back(&field);
    }
    std::sort(fields.begin(), fields.end(),
              [](const DotModeField* a, const DotModeField* b) { return a->controlId < b->controlId; });
    std::vector<PanelSpot> spots;
    for (size_t i = 0; i < fields.size(); ++i) {
        spots.push_back({fields[i], kEpsonColumnX[i % 2], kEpsonTop + kEpsonRowStep * static_cast<int>(i / 2)});
    }
    return spots;
}

// A label fills the room between the edit boxes of the column to its left
// and its own edit box, text against the edit box.
int LabelLeft(const std::vector<PanelSpot>& spots, int editX, int editWidth) {
    int left = 0;
    for (const auto& spot : spots) {
        if (spot.x < editX) left = std::max(left, spot.x + editWidth);
    }
    return left + kLabelGap;
}

}  // namespace

CDlgHeadParamPanel::CDlgHeadParamPanel(QWidget* parent, int templateId, std::vector<PanelSpot> spots, int editWidth)
    : QWidget(parent) {
    uikit::SetControlId(this, templateId);
    setFont(uikit::DialogFont());
    const uikit::DialogUnits units(font());
    resize(units.X(kPanelWidth), units.Y(kPanelHeight));
    // Tab order reads row by row.
    std::stable_sort(spots.begin(), spots.end(),
                     [](const PanelSpot& a, const PanelSpot& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    for (const PanelSpot& spot : spots) {
        auto* label = new QLabel(QString::fromStdString(spot.field->label), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const int labelLeft = LabelLeft(spots, spot.x, editWidth);
        units.Place(label, labelLeft, spot.y, spot.x - kLabelGap - labelLeft, kEditHeight);

        auto* edit = new CHexEdit(this);
        uikit::SetControlId(edit, spot.field->controlId);
        units.Place(edit, spot.x, spot.y, editWidth, kEditHeight);
        label->setBuddy(edit);
        connect(edit, &CHexEdit::FocusLost, this, &CDlgHeadParamPanel::OnKillfocusEdit);
        connect(edit, &CHexEdit::Confirmed, this, &CDlgHeadParamPanel::OnConfirmEdit);
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (m_pParam != nullptr) emit Edited();
        });
        m_edits.push_back({spot.field, edit});
    }
}

CDlgHeadParamPanel::~CDlgHeadParamPanel() {
    // The edit boxes outlive this part of the panel: one that loses the
    // focus while the window goes must not call back into it.
    for (const Bound& bound : m_edits) disconnect(bound.edit, nullptr, this, nullptr);
}

CHexEdit* CDlgHeadParamPanel::Edit(int controlId) const {
    for (const Bound& bound : m_edits) {
        if (bound.field->controlId == controlId) return bound.edit;
    }
    return nullptr;
}

void CDlgHeadParamPanel::Link(DOT_MODE_PARAM& param) {
    m_pParam = &param;
    for (const Bound& bound : m_edits) {
        const uint32_t value = quorvel::GetFieldValue(param, *bound.field);
        bound.edit->SetUpperText(QString::fromStdString(quorvel::FormatHexField(value, bound.field->bits)));
    }
}

void CDlgHeadParamPanel::StoreParam() {
    if (m_pParam == nullptr) return;
    for (const Bound& bound : m_edits)
        quorvel::SetFieldValue(*m_pParam, *bound.field, quorvel::ScanHex(Text(bound.edit)).value_or(0));
}

void CDlgHeadParamPanel::EnableAllEdits(bool enable) {
    for (const Bound& bound : m_edits) bound.edit->setEnabled(enable);
}

void CDlgHeadParamPanel::ShowNoDotMode() {
    Unlink();
    // Disabling first: a box that loses the focus normalises its text.
    EnableAllEdits(false);
    for (const Bound& bound : m_edits) bound.edit->clear();
}

const CDlgHeadParamPanel::Bound* CDlgHeadParamPanel::Find(const CHexEdit* edit) const {
    for (const Bound& bound : m_edits) {
        if (bound.edit == edit) return &bound;
    }
    return nullptr;
}

void CDlgHeadParamPanel::OnKillfocusEdit(CHexEdit* edit) {
    const Bound* bound = Find(edit);
    if (bound == nullptr) return;
    // The value is shown whole, not cut to the field: writing back cuts it.
    edit->SetUpperText(QString::fromStdString(quorvel::NormalizeHexField(Text(edit), bound->field->bits)));
}

void CDlgHeadParamPanel::OnConfirmEdit(CHexEdit* edit) {
    OnKillfocusEdit(edit);
    StoreParam();
}

CDlgHeadParamSpt::CDlgHeadParamSpt(QWidget* parent) : CDlgHeadParamPanel(parent, 103, SptSpots(), kSptEditWidth) {}

void CDlgHeadParamSpt::DisplayParam(DOT_MODE_PARAM* param) {
    if (param == nullptr) return;
    Link(*param);
    EnableAllEdits(true);
}

CDlgHeadParamEpson::CDlgHeadParamEpson(QWidget* parent)
    : CDlgHeadParamPanel(parent, 104, EpsonSpots(), kEpsonEditWidth) {}

void CDlgHeadParamEpson::DisplayParam(DOT_MODE_PARAM* param, int32_t headTypeId) {
    if (param == nullptr) return;
    Link(*param);
    for (const Bound& bound : Edits()) bound.edit->setEnabled(quorvel::IsFieldEditable(headTypeId, *bound.field));
}

}  // namespace lumidor
