// Shared pieces of the parameter tool's tests: the application object,
// parameter files built from a short description, and a main dialog driven
// through its real widgets with recorded prompts.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "uikit/prompts.h"
#include "waveparam/ui/lumidor_dlg.h"

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace lumidortest {

// One QApplication for the test program.
void EnsureApp();

// Shows a window and makes it the active one, so focus moves deliver their
// focus-in and focus-out events as on a desktop.
void ShowActive(QWidget* window);

// Gives the edit the focus, replaces its text by typing, and leaves it with
// the Tab key.
void TypeAndLeave(QLineEdit* edit, const QString& text);

// Moves a drop-down list's selection with the arrow keys, as a user does.
void Choose(QComboBox* list, int index);

QStringList Entries(const QComboBox* list);

struct DotModeSpec {
    QString name;
    std::vector<std::pair<std::string, int64_t>> values;  // INI key, decimal value
};

struct HeadSpec {
    QString name;
    int32_t id;
    std::vector<DotModeSpec> modes;
};

// The parameter file's text (names in the files' code page, CR LF lines).
std::string ParamFileText(const std::vector<HeadSpec>& heads);

// A dot mode named `name` whose every field carries a value unique to `seed`.
DotModeSpec SeededDotMode(const QString& name, int seed);

class MainDialogTest : public ::testing::Test {
protected:
    MainDialogTest();
    ~MainDialogTest() override;

    // A fresh main dialog, shown, with fresh prompts.
    void Restart();
    // Writes the heads to params.ini and loads it through "装载配置文件".
    void Load(const std::vector<HeadSpec>& heads);
    std::string ParamPath() const { return dir / "params.ini"; }

    QComboBox* List(int id) const;
    QPushButton* Button(int id) const;
    void Click(int id);
    // Every control the main dialog enables once a file is loaded.
    std::vector<QWidget*> EditingControls() const;

    // What the next modal dialog does; it is run on the real dialog and
    // returns its result. Unset, a modal dialog fails the test.
    std::function<int(QDialog&)> runModal;
    int modalRuns = 0;

    testsupport::TempDir dir;
    uikit::RecordingPrompts prompts;
    std::unique_ptr<lumidor::CLumidorDlg> dlg;
};

// A runner that fills the named edits of the dialog, presses "保存" and
// returns the dialog's result.
std::function<int(QDialog&)> FillAndSave(std::vector<std::pair<int, QString>> edits);

}  // namespace lumidortest
