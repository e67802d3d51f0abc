/*
 * Lets tests drive the parameter tool's main dialog through real Qt input events. EnsureApp
 * creates the one QApplication before any widget exists. MainDialogTest builds a CLumidorDlg over
 * a RecordingPrompts and routes every modal dialog through runModal. To load a file, it writes
 * ParamFileText output to ParamPath, queues that path for the open prompt and clicks the load
 * button. The focus and key helpers depend on ShowActive having made the window active, so that
 * focus-out events reach the edits.
 */
#include "lumidor_fixture.h"

#include <QApplication>
#include <QTest>

#include "uikit/codepage.h"
#include "uikit/dialog_controls.h"
#include "uikit/translations.h"

namespace lumidortest {

using uikit::FindControl;

// argc and argv are static because QApplication needs both to stay valid for its whole lifetime;
// the lambda runs once, so every fixture that calls this reuses the same application.
void EnsureApp() {
    static int argc = 1;
    static char name[] = "lumidor_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt Test's input devices outlive any static object.
    static QApplication* app = [] {
        auto* created = new QApplication(argc, argv);
        uikit::InstallQtTranslations(*created);  // as the program does
        return created;
    }();
    (void)app;
}

void ShowActive(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Select-all plus Delete clears the old text through key events, so any handler sees the same
// input a user's typing makes; Tab then moves the focus away, and the final assert confirms that
// the focus-out happened.
void TypeAndLeave(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus()) << "edit " << edit->objectName().toStdString();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_FALSE(edit->hasFocus());
}

// Steps one entry at a time, so every index between the current one and the target is selected in
// turn; going from 0 to 2, for example, the list passes through 1.
void Choose(QComboBox* list, int index) {
    list->setFocus();
    while (list->currentIndex() < index) QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > index) QTest::keyClick(list, Qt::Key_Up);
}

QStringList Entries(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    return entries;
}

// For one head named A with id 1 and one dot mode, the text holds [GENERAL_PARAMS] with
// nHeadTypeNums = 1, then [PRINT_WAVE_PARAM_0] with the id, the mode count and the name, then
// [PRINT_WAVE_PARAM_0_DOT_MODE_0].
std::string ParamFileText(const std::vector<HeadSpec>& heads) {
    std::string text =
        "; parameter file written by a test\r\n[GENERAL_PARAMS]\r\nnHeadTypeNums = " + std::to_string(heads.size()) +
        "\r\n";
    const auto name = [](const QString& shown) { return uikit::ToCodePage(shown).value(); };
    for (size_t i = 0; i < heads.size(); ++i) {
        const std::string section = "PRINT_WAVE_PARAM_" + std::to_string(i);
        text += "[" + section + "]\r\nnHeadTypeID = " + std::to_string(heads[i].id) +
                "\r\nnPrintDotModeNum = " + std::to_string(heads[i].modes.size()) +
                "\r\nszHeadName = " + name(heads[i].name) + "\r\n";
        for (size_t j = 0; j < heads[i].modes.size(); ++j) {
            text += "[" + section + "_DOT_MODE_" + std::to_string(j) + "]\r\n";
            // Values are written in decimal by std::to_string, in the order the spec lists them,
            // and the dot mode's name follows them.
            for (const auto& [key, value] : heads[i].modes[j].values)
                text += key + " = " + std::to_string(value) + "\r\n";
            text += "szWaveName = " + name(heads[i].modes[j].name) + "\r\n";
        }
    }
    return text;
}

// Seed 2 gives g_level 2, cyc_mask 0x200, wActOnStart_0 0x20, wInactEnd_5 0x1002, byWaveNum 3,
// dwWaveSel_0 0x20000 and dwWaveConfBitsB 14.
DotModeSpec SeededDotMode(const QString& name, int seed) {
    return {name,
            {{"g_level", seed},
             {"cyc_mask", 0x100 * seed},
             {"wActOnStart_0", 0x10 * seed},
             {"wInactEnd_5", 0x1000 + seed},
             {"byWaveNum", seed + 1},
             {"dwWaveSel_0", 0x10000 * seed},
             {"dwWaveConfBitsB", 7 * seed}}};
}

MainDialogTest::MainDialogTest() {
    EnsureApp();
    Restart();
}

// The old dialog is destroyed before the prompts are replaced, and a new dialog is then built over
// them. The runner counts each modal run; with runModal unset it records a failure and returns
// Rejected, so the dialog carries on as if the dialog had been cancelled.
void MainDialogTest::Restart() {
    dlg.reset();
    prompts = uikit::RecordingPrompts();
    dlg = std::make_unique<lumidor::CLumidorDlg>(prompts);
    dlg->SetModalRunner([this](QDialog& dialog) {
        ++modalRuns;
        if (!runModal) {
            ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
            return int(QDialog::Rejected);
        }
        return runModal(dialog);
    });
    ShowActive(dlg.get());
}

MainDialogTest::~MainDialogTest() = default;

// The path is queued first so that the open-file prompt answers with it when the load button is
// clicked.
void MainDialogTest::Load(const std::vector<HeadSpec>& heads) {
    const std::string text = ParamFileText(heads);
    testsupport::WriteFile(ParamPath(), std::vector<uint8_t>(text.begin(), text.end()));
    prompts.paths.push_back(QString::fromStdString(ParamPath()));
    Click(1017);
}

// EXPECT is used rather than ASSERT because gtest's fatal assertions compile only in functions
// that return void; a missing list is reported and null is returned.
QComboBox* MainDialogTest::List(int id) const {
    auto* list = FindControl<QComboBox>(dlg.get(), id);
    EXPECT_NE(list, nullptr) << "list " << id;
    return list;
}

QPushButton* MainDialogTest::Button(int id) const {
    auto* button = FindControl<QPushButton>(dlg.get(), id);
    EXPECT_NE(button, nullptr) << "button " << id;
    return button;
}

// Asserting that the button is enabled makes a click on a disabled button fail here, instead of
// doing nothing.
void MainDialogTest::Click(int id) {
    QPushButton* button = Button(id);
    ASSERT_TRUE(button->isEnabled()) << "button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

std::vector<QWidget*> MainDialogTest::EditingControls() const {
    std::vector<QWidget*> controls{List(1000), List(1015)};
    for (int id : {1021, 1024, 1025, 1016, 1018, 1019, 1}) controls.push_back(Button(id));
    return controls;
}

// The edits are moved into the lambda so that one runner can be stored in runModal; setText sends
// no key or focus events, and the value returned is whatever result the OK click left on the
// dialog.
std::function<int(QDialog&)> FillAndSave(std::vector<std::pair<int, QString>> edits) {
    return [edits = std::move(edits)](QDialog& dialog) {
        for (const auto& [id, text] : edits) {
            auto* edit = FindControl<QLineEdit>(&dialog, id);
            if (edit == nullptr) {
                ADD_FAILURE() << "no edit " << id;
                return int(QDialog::Rejected);
            }
            edit->setText(text);
        }
        QTest::mouseClick(FindControl<QPushButton>(&dialog, uikit::kIdOk), Qt::LeftButton);
        return dialog.result();
    };
}

}  // namespace lumidortest
