/*
 * Builds the two name dialogs from dialog-unit rectangles and checks their text on "保存" before
 * they close. Both accept overrides pass the name edit through TakeName, which converts it to the
 * files' code page and, on refusal, shows a message and returns nothing, so QDialog::accept runs
 * only for a name that passed. The head type dialog also scans its ID edit as hexadecimal after
 * the name has passed. A dialog that is cancelled keeps the values last given to SetHeadType or
 * SetName.
 */
#include "waveparam/ui/name_dialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "uikit/codepage.h"
#include "uikit/dialog_controls.h"
#include "uikit/dialog_units.h"
#include "uikit/prompts.h"
#include "waveparam/model/hex_field.h"
#include "waveparam/ui/lumidor_prompts.h"

namespace lumidor {

namespace {

// A name field holds 259 bytes and the terminating NUL.
constexpr int kMaxNameBytes = 259;

constexpr int kIdHeadTypeId = 1022;
constexpr int kIdHeadTypeName = 1023;
constexpr int kIdDotModeName = 1021;

QLineEdit* AddEdit(QWidget* owner, const uikit::DialogUnits& units, int id, const uikit::DuRect& rect) {
    auto* edit = new QLineEdit(owner);
    uikit::SetControlId(edit, id);
    uikit::Place(units, edit, rect);
    return edit;
}

// "保存" as the default button and "取消", on the dialog's bottom row.
void AddOkCancel(QDialog* dialog, const uikit::DialogUnits& units, int okX, int cancelX, int y) {
    QPushButton* ok = uikit::AddButton(dialog, units, uikit::kIdOk, QStringLiteral("保存"), {okX, y, 50, 14});
    ok->setDefault(true);
    // QDialog::accept is virtual, so this connection reaches each dialog's accept override and its
    // name check.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QPushButton* cancel =
        uikit::AddButton(dialog, units, uikit::kIdCancel, QStringLiteral("取消"), {cancelX, y, 50, 14});
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// The edit's text as bytes in the files' code page, or nothing after telling
// the user why it cannot be a name.
std::optional<std::string> TakeName(QWidget* dialog, uikit::Prompts& prompts, QLineEdit* edit) {
    // ToCodePage gives nothing when a character has no form in the code page; the size check then
    // counts bytes, not characters. Example: 130 characters of two bytes each make 260 bytes, one
    // over the limit, and are refused.
    std::optional<std::string> bytes = uikit::ToCodePage(edit->text());
    QString refusal;
    if (!bytes) {
        refusal = QStringLiteral("名称中有代码页 %1 无法表示的字符,请修改名称。")
                      .arg(QString::fromStdString(uikit::CodePageName()));
    } else if (bytes->size() > size_t(kMaxNameBytes)) {
        refusal = QStringLiteral("名称太长:最多 %1 个字节,现为 %2 个字节。").arg(kMaxNameBytes).arg(bytes->size());
    }
    // The message comes first; then the focus and a full selection go to the edit, so the user can
    // retype at once.
    if (refusal.isEmpty()) return bytes;
    ShowMessage(prompts, dialog, refusal);
    edit->setFocus();
    edit->selectAll();
    return std::nullopt;
}

}  // namespace

// SetHeadType({}, 0) fills both edits, so the ID edit shows a formatted zero before any caller
// sets a head type.
CDlgHeadType::CDlgHeadType(QWidget* parent, uikit::Prompts& prompts) : QDialog(parent), m_prompts(prompts) {
    uikit::SetUpDialog(this, QStringLiteral("喷头类型定义"), 270, 94);
    const uikit::DialogUnits units(font());
    uikit::AddGroupBox(this, units, QStringLiteral("喷头类型定义"), {7, 7, 256, 62});
    uikit::AddLabel(this, units, QStringLiteral("喷头类型:"), {17, 22, 48, 14});
    m_editName = AddEdit(this, units, kIdHeadTypeName, {68, 22, 185, 14});
    uikit::AddLabel(this, units, QStringLiteral("喷头ID:"), {17, 44, 48, 14});
    m_editId = AddEdit(this, units, kIdHeadTypeId, {68, 44, 185, 14});
    AddOkCancel(this, units, 150, 206, 74);
    SetHeadType({}, 0);
}

void CDlgHeadType::SetHeadType(const std::string& name, int32_t headTypeId) {
    m_strHeadName = name;
    m_nHeadTypeID = headTypeId;
    m_editName->setText(uikit::FromCodePage(name));
    m_editId->setText(QString::fromStdString(quorvel::FormatHeadTypeId(headTypeId)));
}

void CDlgHeadType::accept() {
    std::optional<std::string> name = TakeName(this, m_prompts, m_editName);
    if (!name) return;
    m_strHeadName = std::move(*name);
    // An ID that does not scan leaves m_nHeadTypeID at the value from SetHeadType and does not
    // keep the dialog open.
    if (const auto id = quorvel::ScanHex(m_editId->text().toStdString())) m_nHeadTypeID = static_cast<int32_t>(*id);
    QDialog::accept();
}

// Without a SetName call the edit starts empty.
CDlgDotModeName::CDlgDotModeName(QWidget* parent, uikit::Prompts& prompts) : QDialog(parent), m_prompts(prompts) {
    uikit::SetUpDialog(this, QStringLiteral("喷打波形名称"), 269, 71);
    const uikit::DialogUnits units(font());
    uikit::AddGroupBox(this, units, QStringLiteral("喷打波形名称"), {7, 7, 255, 38});
    m_editName = AddEdit(this, units, kIdDotModeName, {17, 23, 235, 14});
    AddOkCancel(this, units, 150, 205, 51);
}

void CDlgDotModeName::SetName(const std::string& name) {
    m_strName = name;
    m_editName->setText(uikit::FromCodePage(name));
}

// On refusal the dialog stays open and m_strName keeps its previous value.
void CDlgDotModeName::accept() {
    std::optional<std::string> name = TakeName(this, m_prompts, m_editName);
    if (!name) return;
    m_strName = std::move(*name);
    QDialog::accept();
}

}  // namespace lumidor
