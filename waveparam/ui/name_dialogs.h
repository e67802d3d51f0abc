// The two small dialogs of the main dialog: CDlgHeadType asks for a head
// type's name and ID, CDlgDotModeName for a dot mode's name. Names are handed
// in and out as bytes in the files' code page; a name that the code page
// cannot hold or that is longer than a name field is refused on "保存" with a
// message, the focus goes back to the name, and the dialog stays open.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLineEdit;

namespace uikit {
class Prompts;
}

namespace lumidor {

class CDlgHeadType : public QDialog {
    Q_OBJECT

public:
    CDlgHeadType(QWidget* parent, uikit::Prompts& prompts);

    // Shows the name in edit 1023 and the ID, "0X%04X", in edit 1022.
    void SetHeadType(const std::string& name, int32_t headTypeId);
    const std::string& GetName() const { return m_strHeadName; }
    int32_t GetHeadTypeID() const { return m_nHeadTypeID; }

    // "保存": takes the name, and the ID when edit 1022 holds hexadecimal
    // text (an ID that does not scan stays as it was).
    void accept() override;

private:
    uikit::Prompts& m_prompts;
    QLineEdit* m_editName;
    QLineEdit* m_editId;
    std::string m_strHeadName;
    int32_t m_nHeadTypeID = 0;
};

class CDlgDotModeName : public QDialog {
    Q_OBJECT

public:
    CDlgDotModeName(QWidget* parent, uikit::Prompts& prompts);

    void SetName(const std::string& name);
    const std::string& GetName() const { return m_strName; }

    void accept() override;

private:
    uikit::Prompts& m_prompts;
    QLineEdit* m_editName;
    std::string m_strName;
};

}  // namespace lumidor
