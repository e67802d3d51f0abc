/*
 * Builds the main dialog from tables of groups, list rows and buttons, then keeps the two combo
 * boxes, the two parameter panels and the loaded CPrintWaveParamSet in step. Every change of
 * selection first runs StoreVisiblePanel, so values typed into the linked dot mode reach the set
 * before ShowSelection refills or relinks a panel. Loading and deleting also unlink both panels
 * before the set changes, because a linked panel points into the set's dot mode arrays. Edits and
 * structural changes call SetModified, which refreshes the title, and SaveModified guards loading,
 * cancelling and closing.
 */
#include "waveparam/ui/lumidor_dlg.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <string>
#include <utility>

#include "common/fixed_text.h"
#include "uikit/codepage.h"
#include "uikit/dialog_controls.h"
#include "uikit/dialog_units.h"
#include "uikit/prompts.h"
#include "waveparam/model/param_file_kind.h"
#include "waveparam/model/param_set_edits.h"
#include "waveparam/ui/about_dlg.h"
#include "waveparam/ui/lumidor_prompts.h"
#include "waveparam/ui/name_dialogs.h"
#include "waveparam/ui/param_panels.h"
#include "waveparam/ui/program_icon.h"

namespace lumidor {

using quorvel::HeadFamily;

namespace {

// Control IDs set on each control with SetControlId; UpdateControlState finds the lists and
// buttons again by these IDs rather than through stored pointers.
constexpr int kIdHeadTypeList = 1000;
constexpr int kIdDotModeList = 1015;
constexpr int kIdParamGroup = 1020;
constexpr int kIdLoadFile = 1017;
constexpr int kIdAddHeadType = 1021;
constexpr int kIdEditHeadType = 1024;
constexpr int kIdDelHeadType = 1025;
constexpr int kIdAddDotMode = 1016;
constexpr int kIdEditDotMode = 1018;
constexpr int kIdDelDotMode = 1019;

// Height of a closed drop-down list and of one entry of its open list, in
// dialog units; the template's list heights are those of the open list.
constexpr int kListHeight = 14;
constexpr int kListEntryHeight = 8;

// Title when no file is loaded, and the part after the file name once one is.
const QString kTitle = QStringLiteral("喷打波形参数设置工具");

// Only a group with a nonzero id gets a control ID, and CreateControls takes that group as the
// host of the panels.
struct GroupSpec {
    int id;  // 0: none
    const char* title;
    uikit::DuRect rect;
};

constexpr GroupSpec kGroups[] = {
    {0, "喷头选择", {9, 7, 298, 34}},
    {0, "点型(波形)选择", {9, 43, 298, 35}},
    {kIdParamGroup, "波形参数设置", {9, 81, 298, 273}},
};

// The handler is a member of CLumidorDlg taking no arguments; accept and reject fit it as well, so
// the bottom row's "保存" and "取消" go through the overrides.
struct ButtonSpec {
    int id;
    const char* text;
    uikit::DuRect rect;
    void (CLumidorDlg::*handler)();
    bool needsFile;  // enabled only once a file has been loaded
};

// A drop-down list with its add, edit and delete buttons.
struct ListRowSpec {
    int listId;
    uikit::DuRect listRect;
    ButtonSpec buttons[3];
};

// The head type row comes first, so its list and buttons come before the dot mode row in Tab
// order; listRect's height is only used for the count of visible entries.
const ListRowSpec kListRows[] = {
    {kIdHeadTypeList,
     {19, 20, 181, 187},
     {{kIdAddHeadType, "增加(&A)", {203, 20, 31, 14}, &CLumidorDlg::OnBnClickedAddHeadType, true},
      {kIdEditHeadType, "编辑(&E)", {235, 20, 31, 14}, &CLumidorDlg::OnBnClickedEditHeadType, true},
      {kIdDelHeadType, "删除(&D)", {267, 20, 31, 14}, &CLumidorDlg::OnBnClickedDelHeadType, true}}},
    {kIdDotModeList,
     {19, 56, 181, 167},
     {{kIdAddDotMode, "增加(&N)", {203, 56, 31, 14}, &CLumidorDlg::OnBnClickedAddDotMode, true},
      {kIdEditDotMode, "编辑(&R)", {235, 56, 31, 14}, &CLumidorDlg::OnBnClickedEditDotMode, true},
      {kIdDelDotMode, "删除(&X)", {267, 56, 31, 14}, &CLumidorDlg::OnBnClickedDelDotMode, true}}},
};

// Only "保存" needs a loaded file; loading and "取消" stay enabled from the start, so the user can
// open a file or leave before any load.
const ButtonSpec kBottomButtons[] = {
    {kIdLoadFile, "装载配置文件(&L)", {78, 361, 51, 14}, &CLumidorDlg::OnBnClickedLoadFile, false},
    {uikit::kIdOk, "保存(&S)", {136, 361, 50, 14}, &CLumidorDlg::accept, true},
    {uikit::kIdCancel, "取消(&C)", {190, 361, 50, 14}, &CLumidorDlg::reject, false},
};

// The OK button becomes the default, so Enter presses "保存", which saves and asks, instead of
// closing the dialog.
void CreateButton(CLumidorDlg* dialog, const uikit::DialogUnits& units, const ButtonSpec& entry) {
    QPushButton* button = uikit::AddButton(dialog, units, entry.id, QString::fromUtf8(entry.text), entry.rect);
    button->setDefault(entry.id == uikit::kIdOk);
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [dialog, handler = entry.handler] { (dialog->*handler)(); });
}

// The panels sit on the parameter group's client rectangle, its left edge
// moved right by 1 pixel, its top down by 23 and its right and bottom in by 3,
// clear of the group's frame and title.
QRect PanelRect(const QGroupBox* group) { return group->rect().adjusted(1, 23, -3, -3); }

}  // namespace

// The set is created empty here, so ParamSet() and the Fill functions always have an object to
// read; m_runModal runs exec() until SetModalRunner replaces it.
CLumidorDlg::CLumidorDlg(uikit::Prompts& prompts, QWidget* parent)
    : QDialog(parent),
      m_prompts(prompts),
      m_runModal([](QDialog& dialog) { return dialog.exec(); }),
      m_paramSet(std::make_unique<quorvel::CPrintWaveParamSet>()) {
    uikit::SetUpDialog(this, kTitle, 319, 383);
    setWindowIcon(ProgramIcon());
    // No system menu to extend here: the about box is in the dialog's
    // context menu.
    auto* about = new QAction(QStringLiteral("关于 lumidor(&A)..."), this);
    connect(about, &QAction::triggered, this, &CLumidorDlg::OnAbout);
    addAction(about);
    // A right click on the dialog shows its actions as a menu; here the about action is the only
    // one.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // UpdateControlState must follow CreateControls, because it finds the controls by ID and
    // touches both panels; with m_bLoaded false it disables every list, every file-dependent
    // button and all edits.
    CreateControls();
    UpdateControlState();
}

CLumidorDlg::~CLumidorDlg() = default;

// The groups are made first so the parameter group exists before CreatePanels puts the panels on
// it; the panels fall between the list rows and the bottom buttons in Tab order.
void CLumidorDlg::CreateControls() {
    // Created in the order the Tab key walks them.
    const uikit::DialogUnits units(font());
    QGroupBox* paramGroup = nullptr;
    for (const GroupSpec& entry : kGroups) {
        QGroupBox* group = uikit::AddGroupBox(this, units, QString::fromUtf8(entry.title), entry.rect);
        if (entry.id != 0) {
            uikit::SetControlId(group, entry.id);
            paramGroup = group;
        }
    }
    for (const ListRowSpec& row : kListRows) {
        auto* list = new QComboBox(this);
        uikit::SetControlId(list, row.listId);
        uikit::Place(units, list, {row.listRect.x, row.listRect.y, row.listRect.width, kListHeight});
        // Visible entries come from the open list's height: (187 - 14) / 8 = 21 for head types,
        // (167 - 14) / 8 = 19 for dot modes.
        list->setMaxVisibleItems((row.listRect.height - kListHeight) / kListEntryHeight);
        (row.listId == kIdHeadTypeList ? m_cbHeadType : m_cbDotMode) = list;
        for (const ButtonSpec& entry : row.buttons) CreateButton(this, units, entry);
    }
    CreatePanels(paramGroup);
    for (const ButtonSpec& entry : kBottomButtons) CreateButton(this, units, entry);
    // A list's selection changes by the user only; the handlers set it
    // themselves where they need to.
    connect(m_cbHeadType, &QComboBox::activated, this, &CLumidorDlg::OnSelchangeHeadType);
    connect(m_cbDotMode, &QComboBox::activated, this, &CLumidorDlg::OnSelchangeDotMode);
}

// Both panels share one rectangle and only one is shown at a time; VisiblePanel tells them apart
// by whether the Epson panel is hidden, so that panel has to start hidden.
void CLumidorDlg::CreatePanels(QGroupBox* host) {
    m_dlgParamSpt = new CDlgHeadParamSpt(host);
    m_dlgParamEpson = new CDlgHeadParamEpson(host);
    for (CDlgHeadParamPanel* panel :
         {static_cast<CDlgHeadParamPanel*>(m_dlgParamSpt), static_cast<CDlgHeadParamPanel*>(m_dlgParamEpson)}) {
        panel->setGeometry(PanelRect(host));
        panel->ShowNoDotMode();
        // A panel emits Edited only while it is linked, so typing into an empty panel never marks
        // the set modified.
        connect(panel, &CDlgHeadParamPanel::Edited, this, [this] { SetModified(); });
    }
    m_dlgParamEpson->hide();
}

// An unlinked panel stores nothing; the hidden panel is unlinked by ShowFamilyPanel when it is
// hidden, so storing the visible one covers every linked dot mode.
void CLumidorDlg::StoreVisiblePanel() { VisiblePanel().StoreParam(); }

// Drops both panels' pointers into the set before loading or a deletion changes its arrays, so no
// later store writes into a slot that now holds another dot mode.
void CLumidorDlg::UnlinkPanels() {
    m_dlgParamSpt->Unlink();
    m_dlgParamEpson->Unlink();
}

// Buttons with needsFile false are enabled at all times; the rest, and both lists, follow
// m_bLoaded. Enabling all edits here is narrowed right after a load, when ShowSelection empties
// one panel or lets the Epson panel enable only its editable fields.
void CLumidorDlg::UpdateControlState() {
    const auto enable = [this](const ButtonSpec& entry) {
        uikit::FindControl<QWidget>(this, entry.id)->setEnabled(m_bLoaded || !entry.needsFile);
    };
    for (const ListRowSpec& row : kListRows) {
        uikit::FindControl<QWidget>(this, row.listId)->setEnabled(m_bLoaded);
        for (const ButtonSpec& entry : row.buttons) enable(entry);
    }
    for (const ButtonSpec& entry : kBottomButtons) enable(entry);
    m_dlgParamSpt->EnableAllEdits(m_bLoaded);
    m_dlgParamEpson->EnableAllEdits(m_bLoaded);
}

// Entry i is head type i; the first is selected, or none when the set has no head types, and the
// dot mode list is then emptied through FillDotModeList(-1).
void CLumidorDlg::FillLists() {
    m_cbHeadType->clear();
    for (int i = 0; i < m_paramSet->m_nHeadTypeNums; ++i) m_cbHeadType->addItem(HeadTypeName(i));
    m_cbHeadType->setCurrentIndex(m_paramSet->m_nHeadTypeNums > 0 ? 0 : -1);
    FillDotModeList(SelectedHeadType());
}

// Entry j is dot mode j of headType; the first is selected, or none when the head type has no dot
// modes.
void CLumidorDlg::FillDotModeList(int headType) {
    m_cbDotMode->clear();
    if (headType < 0) return;
    const int count = m_paramSet->m_arrHeadType[headType].nPrintDotModeNum;
    for (int j = 0; j < count; ++j) m_cbDotMode->addItem(DotModeName(headType, j));
    m_cbDotMode->setCurrentIndex(count > 0 ? 0 : -1);
}

// The SPT panel is shown for every family except Epson. The hidden panel is emptied and unlinked,
// so it keeps no pointer and no stale values.
void CLumidorDlg::ShowFamilyPanel(HeadFamily family) {
    CDlgHeadParamPanel* shown = m_dlgParamSpt;
    CDlgHeadParamPanel* hidden = m_dlgParamEpson;
    if (family == quorvel::HEAD_FAMILY_EPSON) std::swap(shown, hidden);
    hidden->hide();
    hidden->ShowNoDotMode();
    shown->show();
}

// A head type of no family keeps whichever panel was visible and empties it; a known family
// without a valid dot mode shows that family's panel empty. The Epson panel also gets the head
// type ID, which decides per field which boxes are editable.
void CLumidorDlg::ShowSelection() {
    const int h = SelectedHeadType();
    const int d = SelectedDotMode();
    if (h < 0) {
        VisiblePanel().ShowNoDotMode();
        return;
    }
    quorvel::PRINT_WAVE_PARAM& head = m_paramSet->m_arrHeadType[h];
    const HeadFamily family = quorvel::GetHeadFamily(head.nHeadTypeID);
    if (family != quorvel::HEAD_FAMILY_NONE) ShowFamilyPanel(family);
    if (family == quorvel::HEAD_FAMILY_NONE || d < 0 || d >= head.nPrintDotModeNum) {
        VisiblePanel().ShowNoDotMode();
        return;
    }
    if (family == quorvel::HEAD_FAMILY_SPT) m_dlgParamSpt->DisplayParam(&head.arrDotMode[d]);
    else m_dlgParamEpson->DisplayParam(&head.arrDotMode[d], head.nHeadTypeID);
}

CDlgHeadParamPanel& CLumidorDlg::VisiblePanel() const {
    if (m_dlgParamEpson->isHidden()) return *m_dlgParamSpt;
    return *m_dlgParamEpson;
}

// An empty list gives -1, which passes through; an index at or past the set's count also gives -1,
// so callers only need to check for a negative result before indexing m_arrHeadType.
int CLumidorDlg::SelectedHeadType() const {
    const int index = m_cbHeadType->currentIndex();
    return index < m_paramSet->m_nHeadTypeNums ? index : -1;
}

// Also -1 whenever no head type is selected, so the dot mode list can never index into a missing
// head type.
int CLumidorDlg::SelectedDotMode() const {
    const int h = SelectedHeadType();
    const int index = m_cbDotMode->currentIndex();
    return h >= 0 && index < m_paramSet->m_arrHeadType[h].nPrintDotModeNum ? index : -1;
}

// Names are kept as bytes in the files' code page and converted here for display.
QString CLumidorDlg::HeadTypeName(int headType) const {
    return uikit::FromCodePage(std::string(quorvel::FixedText(m_paramSet->m_arrHeadType[headType].szHeadName)));
}

QString CLumidorDlg::DotModeName(int headType, int dotMode) const {
    const auto& mode = m_paramSet->m_arrHeadType[headType].arrDotMode[dotMode];
    return uikit::FromCodePage(std::string(quorvel::FixedText(mode.szWaveName)));
}

// Both checks come before SaveModified, so a refused file asks nothing about unsaved changes and
// leaves the set alone. The visible panel is stored and both are unlinked before LoadParamFile
// refills the set, because the panels point into it.
bool CLumidorDlg::LoadFile(const QString& path) {
    const std::string file = QFile::encodeName(path).toStdString();
    if (!quorvel::MayBeParamFile(file)) {
        ShowMessage(m_prompts, this, QStringLiteral("装载失败,此文件不是喷打波形参数文件:\n%1").arg(path));
        return false;
    }
    if (!quorvel::HoldsParamSet(file)) {
        ShowMessage(
            m_prompts, this,
            QStringLiteral("装载失败,此文件中没有喷打波形参数 ([GENERAL_PARAMS] 中没有 nHeadTypeNums):\n%1").arg(path));
        return false;
    }
    if (!SaveModified()) return false;
    StoreVisiblePanel();
    UnlinkPanels();
    m_strParamFile = path;
    // Taken before loading: a path that does not exist yet marks the title as a new file until the
    // first successful save.
    m_newFile = !QFileInfo::exists(path);
    m_paramSet->LoadParamFile(file);
    m_bLoaded = true;
    FillLists();
    UpdateControlState();
    // Shows the first dot mode of the first head type; its store step writes nothing, since the
    // panels were just unlinked. SetModified(false) then puts the new file name in the title.
    OnSelchangeHeadType();
    SetModified(false);
    return true;
}

void CLumidorDlg::OnBnClickedLoadFile() {
    // A name that does not exist yet starts a new file: an empty set that
    // saving creates.
    const QString path = m_prompts.OpenFile(this, QString(), uikit::OpenMode::kExistingOrNewFile);
    if (!path.isEmpty()) LoadFile(path);
}

void CLumidorDlg::OnSelchangeHeadType() {
    StoreVisiblePanel();
    FillDotModeList(SelectedHeadType());
    ShowSelection();
}

void CLumidorDlg::OnSelchangeDotMode() {
    StoreVisiblePanel();
    ShowSelection();
}

// The limit is checked before the name dialog, so the user is not asked for a head type that
// cannot be added. The dialog starts with an empty name and ID 0.
void CLumidorDlg::OnBnClickedAddHeadType() {
    if (!quorvel::HasRoomForHeadType(*m_paramSet)) {
        ShowMessage(m_prompts, this, QStringLiteral("喷头类型已有 %1 个,不能再增加。").arg(quorvel::kMaxHeadTypes));
        return;
    }
    CDlgHeadType dialog(this, m_prompts);
    dialog.SetHeadType({}, 0);
    if (m_runModal(dialog) != QDialog::Accepted) return;
    const int n = quorvel::AddHeadType(*m_paramSet, dialog.GetHeadTypeID(), dialog.GetName());
    // The new name goes last in the list at index n, keeping entries at model indexes;
    // OnSelchangeHeadType then stores the previous dot mode's edits and shows the new head type.
    m_cbHeadType->addItem(HeadTypeName(n));
    m_cbHeadType->setCurrentIndex(n);
    OnSelchangeHeadType();
    SetModified();
}

// Changing the name or ID keeps the head type's index. OnSelchangeHeadType still refills and
// reshows, because a new ID can change the head type's family and so the panel.
void CLumidorDlg::OnBnClickedEditHeadType() {
    const int s = SelectedHeadType();
    if (s < 0) return;
    quorvel::PRINT_WAVE_PARAM& head = m_paramSet->m_arrHeadType[s];
    CDlgHeadType dialog(this, m_prompts);
    dialog.SetHeadType(std::string(quorvel::FixedText(head.szHeadName)), head.nHeadTypeID);
    if (m_runModal(dialog) != QDialog::Accepted) return;
    quorvel::SetHeadType(head, dialog.GetHeadTypeID(), dialog.GetName());
    m_cbHeadType->setItemText(s, HeadTypeName(s));
    OnSelchangeHeadType();
    SetModified();
}

// The question is asked before the selection is checked. Storing and unlinking come before
// DeleteHeadType, since the head types after it take its place and a linked panel would then point
// into a different head type.
void CLumidorDlg::OnBnClickedDelHeadType() {
    if (!Ask(m_prompts, this, QStringLiteral("删除喷头类型会删除此喷头类型包含的所有配置参数,确定要删除?!"))) return;
    const int s = SelectedHeadType();
    if (s < 0) return;
    StoreVisiblePanel();
    UnlinkPanels();
    quorvel::DeleteHeadType(*m_paramSet, s);
    // Example: of three head types, deleting index 1 leaves two entries and selects index 1, the
    // former third; deleting index 2 finds 2 < 2 false, selects none, and the panel shows no dot
    // mode.
    m_cbHeadType->removeItem(s);
    // The head type that followed takes the place; none after the last.
    m_cbHeadType->setCurrentIndex(s < m_cbHeadType->count() ? s : -1);
    OnSelchangeHeadType();
    SetModified();
}

// The dot mode is added to the selected head type only; the limit is checked before the name
// dialog opens.
void CLumidorDlg::OnBnClickedAddDotMode() {
    const int h = SelectedHeadType();
    if (h < 0) return;
    quorvel::PRINT_WAVE_PARAM& head = m_paramSet->m_arrHeadType[h];
    if (!quorvel::HasRoomForDotMode(head)) {
        ShowMessage(m_prompts, this,
                    QStringLiteral("此喷头类型已有 %1 个点型,不能再增加。").arg(quorvel::kMaxDotModes));
        return;
    }
    CDlgDotModeName dialog(this, m_prompts);
    dialog.SetName({});
    if (m_runModal(dialog) != QDialog::Accepted) return;
    // The panel stays linked to the dot mode it showed: adding moves none.
    const int n = quorvel::AddDotMode(head, dialog.GetName());
    m_cbDotMode->addItem(DotModeName(h, n));
    m_cbDotMode->setCurrentIndex(n);
    OnSelchangeDotMode();
    SetModified();
}

void CLumidorDlg::OnBnClickedEditDotMode() {
    const int h = SelectedHeadType();
    const int d = SelectedDotMode();
    if (h < 0 || d < 0) return;
    // The name dialog has already refused names over 259 bytes before CopyFixedText writes into
    // the field. OnSelchangeDotMode then stores the panel and relinks the same dot mode.
    quorvel::DOT_MODE_PARAM& mode = m_paramSet->m_arrHeadType[h].arrDotMode[d];
    CDlgDotModeName dialog(this, m_prompts);
    dialog.SetName(std::string(quorvel::FixedText(mode.szWaveName)));
    if (m_runModal(dialog) != QDialog::Accepted) return;
    quorvel::CopyFixedText(mode.szWaveName, dialog.GetName());
    m_cbDotMode->setItemText(d, DotModeName(h, d));
    OnSelchangeDotMode();
    SetModified();
}

// Same order as deleting a head type: store, unlink, delete, then select the dot mode that moved
// into slot d, or none after the last.
void CLumidorDlg::OnBnClickedDelDotMode() {
    if (!Ask(m_prompts, this, QStringLiteral("确定要删除当前的点类型?!"))) return;
    const int h = SelectedHeadType();
    const int d = SelectedDotMode();
    if (h < 0 || d < 0) return;
    StoreVisiblePanel();
    UnlinkPanels();
    quorvel::DeleteDotMode(m_paramSet->m_arrHeadType[h], d);
    m_cbDotMode->removeItem(d);
    // The dot mode that followed takes the place; none after the last.
    m_cbDotMode->setCurrentIndex(d < m_cbDotMode->count() ? d : -1);
    OnSelchangeDotMode();
    SetModified();
}

// The panel is stored first so values typed but not yet confirmed reach the file. A failed write
// leaves m_modified and m_newFile unchanged.
bool CLumidorDlg::SaveFile() {
    StoreVisiblePanel();
    if (!m_paramSet->SaveParamFile(QFile::encodeName(m_strParamFile).toStdString())) {
        ShowMessage(m_prompts, this, QStringLiteral("保存失败,无法写入文件:\n%1").arg(m_strParamFile),
                    uikit::MessageKind::Error);
        return false;
    }
    m_newFile = false;
    SetModified(false);
    return true;
}

// Without a loaded file "保存" does nothing. Answering no to the exit question keeps the window open
// with the file already saved.
void CLumidorDlg::accept() {
    if (m_bLoaded && SaveFile() && Ask(m_prompts, this, QStringLiteral("保存完毕,是否退出?"))) QDialog::accept();
}

// Yes returns SaveFile's result, so a failed save also stops the caller; No goes on without
// saving; Cancel leaves the switch and returns false.
bool CLumidorDlg::SaveModified() {
    if (!m_modified) return true;
    const QString question = QStringLiteral("参数已修改,是否保存到文件?\n%1").arg(m_strParamFile);
    switch (m_prompts.AskYesNoCancel(this, kMessageCaption, question)) {
    case uikit::Answer::kYes: return SaveFile();
    case uikit::Answer::kNo: return true;
    case uikit::Answer::kCancel: break;
    }
    return false;
}

void CLumidorDlg::reject() {
    if (SaveModified()) QDialog::reject();
}

// Esc would close the window; here it does nothing.
void CLumidorDlg::keyPressEvent(QKeyEvent* event) {
    // Only a bare Esc is swallowed; Esc with modifiers and every other key reach the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CLumidorDlg::SetModified(bool modified) {
    m_modified = modified;
    UpdateTitle();
}

// Example: a modified a.ini that did not exist when loaded shows as "a.ini* (新文件) - " followed by
// kTitle.
void CLumidorDlg::UpdateTitle() {
    if (!m_bLoaded) {
        setWindowTitle(kTitle);
        return;
    }
    QString name = QFileInfo(m_strParamFile).fileName();
    if (m_modified) name += QLatin1Char('*');
    if (m_newFile) name += QStringLiteral(" (新文件)");
    setWindowTitle(name + QStringLiteral(" - ") + kTitle);
}

// Runs through m_runModal so a test can close the about box itself.
void CLumidorDlg::OnAbout() {
    CAboutDlg dialog(this);
    m_runModal(dialog);
}

}  // namespace lumidor
