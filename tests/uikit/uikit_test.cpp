/*
 * Tests the Qt helpers: prompt boxes and file dialogs with Qt's own Chinese translations,
 * conversion to and from the file code page, dialog units and screenshots, and placing controls
 * and finding them by ID. Every widget test calls App() first, so a single QApplication is created
 * once and kept alive for the program's lifetime. TypeName drives a file dialog with simulated
 * keystrokes, and a timer closes any message box the dialog raises so a test never waits for
 * input.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/temp_dir.h"
#include "uikit/codepage.h"
#include "uikit/dialog_controls.h"
#include "uikit/dialog_units.h"
#include "uikit/prompts.h"
#include "uikit/screenshot.h"
#include "uikit/translations.h"

using namespace testsupport;

namespace {

// One application for the test program, with Qt's translations as the
// programs load them.
QApplication& App() {
    // The arguments are static because QApplication keeps references to argc and argv for its
    // whole lifetime.
    static int argc = 1;
    static char name[] = "uikit_test";
    static char* argv[] = {name, nullptr};
    // The lambda runs once, so the application is created and the translations are installed only
    // on the first call.
    static QApplication* app = [] {
        auto* created = new QApplication(argc, argv);
        EXPECT_TRUE(uikit::InstallQtTranslations(*created));
        return created;
    }();
    return *app;
}

// Types `name` into the file dialog's name field and presses Enter; the
// chosen path, or empty when the dialog did not take it (a message box that
// says why is closed).
QString TypeName(QFileDialog& dialog, const std::string& folder, const QString& name) {
    dialog.setDirectory(QString::fromStdString(folder));
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Returning a non-path text makes the caller's comparison fail with a readable value.
    if (edit == nullptr) return QStringLiteral("no name field");
    edit->setFocus();
    QTest::keyClicks(edit, name);
    QTimer closer;
    // Pressing Return may open a modal message box that runs its own event loop. This timer fires
    // inside that loop, rejects the box, and so lets keyClick return.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
    });
    closer.start(10);
    QTest::keyClick(edit, Qt::Key_Return);
    // The first selected file if the dialog was accepted, otherwise an empty string.
    return dialog.result() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QPushButton* DialogButton(QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    // Null when the dialog has no button box.
    return box ? box->button(which) : nullptr;
}

}  // namespace

// Qt's own texts come from its Chinese translations, never from the programs.
TEST(Prompts, StandardButtonsAndFileDialogsSpeakChinese) {
    App();
    const auto question = uikit::QuestionBox(nullptr, QStringLiteral("提示"), QStringLiteral("是否保存当前文件"));
    EXPECT_EQ(question->windowTitle(), QStringLiteral("提示"));
    // These expected labels come from Qt's translations that App() installed.
    EXPECT_EQ(question->button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(question->button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
    const auto message = uikit::MessageBox(nullptr, QStringLiteral("fentaro"), QStringLiteral("无法打开文件!"),
                                           uikit::MessageKind::Warning);
    EXPECT_EQ(message->windowTitle(), QStringLiteral("fentaro"));
    EXPECT_EQ(message->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    const auto open = uikit::OpenFileDialog(nullptr, QString(), uikit::OpenMode::kExistingFile);
    QPushButton* cancel = DialogButton(*open, QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
}

TEST(Prompts, OpenDialogsTakeANewNameOnlyWhenAskedTo) {
    App();
    TempDir dir;
    WriteFile(dir / "there.ini", {'x'});
    struct Case {
        uikit::OpenMode mode;
        const char* name;
        std::string chosen;  // empty: not taken
    } cases[] = {
        {uikit::OpenMode::kExistingFile, "there.ini", dir / "there.ini"},
        {uikit::OpenMode::kExistingFile, "new.ini", ""},
        {uikit::OpenMode::kExistingOrNewFile, "new.ini", dir / "new.ini"},
    };
    for (const Case& c : cases) {
        const auto dialog = uikit::OpenFileDialog(nullptr, QString(), c.mode);
        EXPECT_EQ(TypeName(*dialog, dir.Path(), QString::fromUtf8(c.name)), QString::fromStdString(c.chosen)) << c.name;
    }
}

TEST(Prompts, TheSaveDialogAddsItsDefaultExtensionAndLeavesTheQuestionToTheCaller) {
    App();
    TempDir dir;
    WriteFile(dir / "old.bin", {'x'});
    const QString filter = QStringLiteral("支持的文件(*.bin)");
    const auto typed = uikit::SaveFileDialog(nullptr, QString(), filter, QStringLiteral("bin"));
    EXPECT_EQ(typed->defaultSuffix(), QStringLiteral("bin"));
    // "wave" gains ".bin" from the default suffix. Typing "old" returns old.bin even though it
    // exists, so no overwrite question may block the dialog.
    EXPECT_EQ(TypeName(*typed, dir.Path(), QStringLiteral("wave")), QString::fromStdString(dir / "wave.bin"));
    const auto existing = uikit::SaveFileDialog(nullptr, QString(), filter, QStringLiteral("bin"));
    EXPECT_EQ(TypeName(*existing, dir.Path(), QStringLiteral("old")), QString::fromStdString(dir / "old.bin"));
}

TEST(CodePage, ChineseTextRoundTripsThroughTheFilesCodePage) {
    const QString text = QStringLiteral("喷打波形参数设置工具");
    const auto bytes = uikit::ToCodePage(text);
    ASSERT_TRUE(bytes.has_value());
    // Ten characters give 20 bytes.
    EXPECT_EQ(bytes->size(), 20u);  // two bytes a character in CP936
    EXPECT_EQ(uikit::FromCodePage(*bytes), text);
}

TEST(CodePage, TextTheCodePageCannotHoldIsRefused) {
    // The snowman is not in the default code page. Switching QUORVEL_CODEPAGE to Latin-1 refuses
    // Chinese text but keeps ASCII byte for byte.
    EXPECT_FALSE(uikit::ToCodePage(QStringLiteral("snow ☃ man")).has_value());
    ScopedEnv latin("QUORVEL_CODEPAGE", "ISO-8859-1");
    EXPECT_FALSE(uikit::ToCodePage(QStringLiteral("波形")).has_value());
    EXPECT_EQ(uikit::ToCodePage(QStringLiteral("abc")), std::string("abc"));
}

TEST(CodePage, UndecodableBytesShowAsReplacementNotNothing) {
    const QString shown =
        uikit::FromCodePage(std::string("a\xFF"
                                        "b"));
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(0), QChar('a'));
    EXPECT_EQ(shown.at(2), QChar('b'));
}

TEST(DialogUnits, ScaleWithTheFont) {
    App();
    const uikit::DialogUnits units(uikit::DialogFont());
    EXPECT_GT(units.BaseX(), 3);
    EXPECT_GT(units.BaseY(), units.BaseX());
    // A horizontal unit is a quarter of BaseX and a vertical unit an eighth of BaseY. So Rect(4,
    // 8, 8, 16) gives BaseX and BaseY for the origin and twice each for the size.
    EXPECT_EQ(units.X(4), units.BaseX());
    EXPECT_EQ(units.Y(8), units.BaseY());
    EXPECT_EQ(units.Rect(4, 8, 8, 16), QRect(units.BaseX(), units.BaseY(), 2 * units.BaseX(), 2 * units.BaseY()));

    QLabel label(QStringLiteral("波形"));
    label.resize(80, 30);
    label.show();
    TempDir dir;
    const QString path = QString::fromStdString(dir / "shot.png");
    EXPECT_TRUE(uikit::SaveScreenshot(&label, path));
    // More than 100 bytes shows an actual image was written.
    EXPECT_GT(ReadFile(dir / "shot.png").size(), 100u);
    EXPECT_EQ(uikit::ScreenshotArgument({"prog", "--screenshot", "a.png"}), QString("a.png"));
    // The value comes from the argument after --screenshot. Without one, there is no value.
    EXPECT_FALSE(uikit::ScreenshotArgument({"prog", "--screenshot"}).has_value());
}

// Controls are placed from dialog units and found by their ID among the
// owner's own children only: a panel inside a dialog may reuse its IDs.
TEST(DialogControls, PlacedInDialogUnitsAndFoundByIdAmongDirectChildren) {
    App();
    QWidget dialog;
    uikit::SetUpDialog(&dialog, QStringLiteral("对话框"), 100, 50);
    const uikit::DialogUnits units(dialog.font());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("对话框"));
    // 100 by 50 dialog units become X(100) by Y(50) pixels in the dialog's font.
    EXPECT_EQ(dialog.size(), QSize(units.X(100), units.Y(50)));

    QPushButton* ok = uikit::AddButton(&dialog, units, uikit::kIdOk, QStringLiteral("确定"), {10, 20, 50, 14});
    EXPECT_EQ(ok->geometry(), units.Rect(10, 20, 50, 14));
    QLabel* label = uikit::AddLabel(&dialog, units, QStringLiteral("名字:"), {4, 4, 30, 8});
    EXPECT_EQ(label->geometry(), units.Rect(4, 4, 30, 8));
    // The edit is a grandchild of the dialog, inside the panel. It is invisible to a lookup from
    // the dialog but found from the panel.
    auto* panel = new QWidget(&dialog);
    auto* inner = new QLineEdit(panel);
    uikit::SetControlId(inner, uikit::kIdCancel);

    EXPECT_EQ(uikit::FindControl<QPushButton>(&dialog, uikit::kIdOk), ok);
    EXPECT_EQ(uikit::FindControl<QLineEdit>(&dialog, uikit::kIdCancel), nullptr);
    EXPECT_EQ(uikit::FindControl<QLineEdit>(panel, uikit::kIdCancel), inner);
}
