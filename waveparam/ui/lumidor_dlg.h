// The parameter tool's main dialog: load a parameter file, pick a head type
// and one of its dot modes, edit the dot mode in the panel of the head type's
// family, add, rename and delete head types and dot modes, save.
//
// The entries of both lists always stand at the model indexes of their head
// types and dot modes. A panel is linked to the dot mode it shows; whenever no
// dot mode can be shown (no head type selected, a head type without dot modes
// or of no family) the panel is unlinked, empty and disabled, so nothing typed
// can reach a dot mode the user does not see.
//
// The title names the loaded file and marks unsaved changes with "*".
// Closing the window, the "取消" button and loading another file ask first
// whether to save them; Esc never closes the window.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "waveparam/model/print_wave_param.h"

class QComboBox;
class QGroupBox;

namespace uikit {
class Prompts;
}

namespace lumidor {

class CDlgHeadParamPanel;
class CDlgHeadParamSpt;
class CDlgHeadParamEpson;

class CLumidorDlg : public QDialog {
    Q_OBJECT

public:
    // Runs a modal dialog and returns its result; exec() unless a test
    // drives the dialog itself.
    using ModalRunner = std::function<int(QDialog&)>;

    explicit CLumidorDlg(uikit::Prompts& prompts, QWidget* parent = nullptr);
    ~CLumidorDlg() override;

    void SetModalRunner(ModalRunner runner) { m_runModal = std::move(runner); }

    // Loads the file as "装载配置文件" does once the user has chosen it; a
    // file that cannot be a parameter file, or that is not empty and holds
    // no parameter set, is refused with a message, and the set and
    // m_strParamFile stay as they were (false). With unsaved changes the
    // user is asked first; Cancel there also gives false.
    bool LoadFile(const QString& path);

    const quorvel::CPrintWaveParamSet& ParamSet() const { return *m_paramSet; }
    const QString& ParamFile() const { return m_strParamFile; }
    CDlgHeadParamSpt& SptPanel() const { return *m_dlgParamSpt; }
    CDlgHeadParamEpson& EpsonPanel() const { return *m_dlgParamEpson; }

    // "保存": saves, and asks whether to exit only when the file was written.
    void accept() override;
    // "取消" and the close box: with unsaved changes, asks whether to save
    // them; Cancel there keeps the window.
    void reject() override;
    bool IsModified() const { return m_modified; }

    void OnSelchangeHeadType();
    void OnSelchangeDotMode();
    void OnBnClickedLoadFile();
    void OnBnClickedAddHeadType();
    void OnBnClickedEditHeadType();
    void OnBnClickedDelHeadType();
    void OnBnClickedAddDotMode();
    void OnBnClickedEditDotMode();
    void OnBnClickedDelDotMode();
    void OnAbout();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    // Writes the set into m_strParamFile; false, after telling the user,
    // when it could not be written.
    bool SaveFile();
    // True when the caller may go on: nothing unsaved, saved, or discarded.
    bool SaveModified();
    void SetModified(bool modified = true);
    void UpdateTitle();
    void CreatePanels(QGroupBox* host);
    void StoreVisiblePanel();
    void UnlinkPanels();
    void UpdateControlState();
    void FillLists();
    void FillDotModeList(int headType);
    void ShowFamilyPanel(quorvel::HeadFamily family);
    // Shows the selected dot mode in its family's panel, or no dot mode.
    void ShowSelection();
    CDlgHeadParamPanel& VisiblePanel() const;
    int SelectedHeadType() const;
    int SelectedDotMode() const;
    QString HeadTypeName(int headType) const;
    QString DotModeName(int headType, int dotMode) const;

    uikit::Prompts& m_prompts;
    ModalRunner m_runModal;
    std::unique_ptr<quorvel::CPrintWaveParamSet> m_paramSet;
    QString m_strParamFile;
    bool m_bLoaded = false;
    bool m_modified = false;
    bool m_newFile = false;  // the loaded name named no file yet
    QComboBox* m_cbHeadType = nullptr;
    QComboBox* m_cbDotMode = nullptr;
    CDlgHeadParamSpt* m_dlgParamSpt = nullptr;
    CDlgHeadParamEpson* m_dlgParamEpson = nullptr;
};

}  // namespace lumidor
